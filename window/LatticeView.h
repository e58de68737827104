#pragma once
// The lattice picture: each visible cell (i, j) is a 4 x 4 square at client
// pixels 4i ... 4i+3 by 4j ... 4j+3, in CellColour[spin].
//
// The view keeps the picture, one pixel per cell, and paints it scaled, so
// an exposed or restored window always shows the lattice as it is. PaintCell
// only writes into the picture; the pump presents it, at most once per
// display frame (a screen shows no more), and the pause and the end of a run
// flush it at once, so the simulation never waits for the window and the
// screen is never more than one frame behind.

#include "RunControl.h"
#include "SpinLattice.h"
#include "SimulationTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>

class LatticeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int VisibleCells = VisibleSide;
    static constexpr int CellPixels = 4;
    static constexpr int SidePixels = VisibleCells * CellPixels;   // 680

    explicit LatticeView(QWidget* parent = nullptr);

    // Colours cell (i, j); 0 <= i, j < 170, spin 0 or 1 (callers guarantee).
    void SetCell(int32_t i, int32_t j, Spin spin)
    {
        pixels_[j * stride_ + i] = ToPictureColour(CellColour[spin]);
        changed_ = true;
    }
    // Schedules a repaint of the changes, unless one was scheduled less than
    // a display frame ago; the next event processing paints it.
    void PresentChanges();
    // Paints the changes and pushes them to the screen at once.
    void FlushChanges();
    // Schedules a repaint of the changes now, whatever the frame time.
    void PresentChangesNow();

    QSize sizeHint() const override { return {SidePixels, SidePixels}; }
    // The picture as kept, one pixel per cell (for tests).
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // True if anything changed since the last present; starts a new frame.
    bool TakeChanges();
    // 0x00BBGGRR as the simulation keeps colours, to Qt's 0xAARRGGBB.
    static QRgb ToPictureColour(Colour colour)
    {
        return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    }

    QImage picture_;    // VisibleCells x VisibleCells, RGB32
    QRgb* pixels_;      // picture_'s pixels; the picture is never shared, so this stays valid
    qsizetype stride_;  // pixels per row of picture_
    bool changed_ = false;
    QElapsedTimer sinceLastPresent_;
    qint64 frameNanoseconds_;
};

// The painter handed to the simulation: colours cell (i, j) of Form1's view.
void PaintCell(int32_t i, int32_t j, Spin spin);
