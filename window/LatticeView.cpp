#include "LatticeView.h"

#include "RunControl.h"
#include "Unit1.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int VisibleCells = LatticeView::SidePixels / LatticeView::CellPixels;

// 0x00BBGGRR as used by the simulation, to Qt's 0xAARRGGBB.
inline QRgb ToQRgb(Colour colour)
{
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}
}  // namespace

LatticeView::LatticeView(QWidget* parent)
    : QWidget(parent), picture_(SidePixels, SidePixels, QImage::Format_RGB32)
{
    // Cells never drawn show the window's background, as the rest of the
    // client area does.
    picture_.fill(palette().color(QPalette::Window));
    dirtyLeft_ = dirtyTop_ = VisibleCells;
    dirtyRight_ = dirtyBottom_ = -1;
    pixels_ = reinterpret_cast<QRgb*>(picture_.bits());
    stride_ = picture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    setAttribute(Qt::WA_OpaquePaintEvent);   // the picture covers every pixel
    setFixedSize(SidePixels, SidePixels);
}

void LatticeView::SetCell(int32_t i, int32_t j, Spin spin)
{
    const QRgb colour = ToQRgb(CellColour[spin]);
    QRgb* row = pixels_ + (j * CellPixels) * stride_ + i * CellPixels;
    for (int y = 0; y < CellPixels; ++y, row += stride_)
        for (int x = 0; x < CellPixels; ++x)
            row[x] = colour;
    dirtyLeft_ = std::min(dirtyLeft_, i);
    dirtyRight_ = std::max(dirtyRight_, i);
    dirtyTop_ = std::min(dirtyTop_, j);
    dirtyBottom_ = std::max(dirtyBottom_, j);
}

QRect LatticeView::TakeDirtyRect()
{
    if (dirtyLeft_ > dirtyRight_)
        return {};
    const QRect rect(dirtyLeft_ * CellPixels, dirtyTop_ * CellPixels, (dirtyRight_ - dirtyLeft_ + 1) * CellPixels,
                     (dirtyBottom_ - dirtyTop_ + 1) * CellPixels);
    dirtyLeft_ = dirtyTop_ = VisibleCells;
    dirtyRight_ = dirtyBottom_ = -1;
    return rect;
}

void LatticeView::PresentChanges()
{
    const QRect rect = TakeDirtyRect();
    if (!rect.isEmpty())
        update(rect);
}

void LatticeView::FlushChanges()
{
    const QRect rect = TakeDirtyRect();
    if (!rect.isEmpty())
        repaint(rect);
}

void LatticeView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Nearest-neighbour scaling at a device pixel ratio above 1: crisp cells.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect rect = event->rect();
    painter.drawImage(rect, picture_, rect);
}

void PaintCell(int32_t i, int32_t j, Spin spin)
{
    Form1->View->SetCell(i, j, spin);
}
