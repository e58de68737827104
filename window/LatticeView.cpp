#include "LatticeView.h"

#include "Unit1.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {
constexpr double DefaultFramesPerSecond = 60.0;
constexpr double MaxFramesPerSecond = 240.0;
}  // namespace

LatticeView::LatticeView(QWidget* parent)
    : QWidget(parent), picture_(VisibleCells, VisibleCells, QImage::Format_RGB32)
{
    // Cells never drawn show the window's background, as the rest of the
    // client area does.
    picture_.fill(palette().color(QPalette::Window));
    pixels_ = reinterpret_cast<QRgb*>(picture_.bits());
    stride_ = picture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    setAttribute(Qt::WA_OpaquePaintEvent);   // the picture covers every pixel
    setFixedSize(SidePixels, SidePixels);
    const QScreen* screen = QWidget::screen();
    const double rate = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : DefaultFramesPerSecond;
    frameNanoseconds_ = static_cast<qint64>(1e9 / std::min(rate, MaxFramesPerSecond));
    sinceLastPresent_.start();
}

void LatticeView::PresentChanges()
{
    if (changed_ && sinceLastPresent_.nsecsElapsed() >= frameNanoseconds_)
        PresentChangesNow();
}

bool LatticeView::TakeChanges()
{
    if (!changed_)
        return false;
    changed_ = false;
    sinceLastPresent_.restart();
    return true;
}

void LatticeView::PresentChangesNow()
{
    if (TakeChanges())
        update();
}

void LatticeView::FlushChanges()
{
    if (TakeChanges())
        repaint();
}

void LatticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Nearest-neighbour scaling: every cell a crisp square, at any device
    // pixel ratio. The painter clips to the area being repainted.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, SidePixels, SidePixels), picture_);
}

void PaintCell(int32_t i, int32_t j, Spin spin)
{
    Form1->View->SetCell(i, j, spin);
}
