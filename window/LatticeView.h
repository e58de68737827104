#pragma once
// The lattice picture: each visible cell (i, j) is a 4 x 4 square at client
// pixels 4i ... 4i+3 by 4j ... 4j+3, in CellColour[spin].
//
// The view keeps the picture in an image of its own, so an exposed or
// restored window always shows the lattice as it is. PaintCell only writes
// into that image; the pump presents the changed area, and the pause flushes
// it to the screen first, so the simulation never waits for the window.

#include "SimulationTypes.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>

class LatticeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellPixels = 4;
    static constexpr int SidePixels = 170 * CellPixels;   // 680

    explicit LatticeView(QWidget* parent = nullptr);

    // Colours cell (i, j); 0 <= i, j < 170, spin 0 or 1 (callers guarantee).
    void SetCell(int32_t i, int32_t j, Spin spin);
    // Schedules a repaint of what changed since the last call; the next
    // event processing paints it.
    void PresentChanges();
    // Paints what changed and pushes it to the screen at once.
    void FlushChanges();

    QSize sizeHint() const override { return {SidePixels, SidePixels}; }
    // The picture as kept (for tests).
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TakeDirtyRect();

    QImage picture_;   // SidePixels x SidePixels, RGB32, device independent
    QRgb* pixels_;     // picture_'s pixels; the picture is never shared, so this stays valid
    qsizetype stride_; // pixels per row of picture_
    int dirtyLeft_, dirtyTop_, dirtyRight_, dirtyBottom_;   // cell bounds, empty when left > right
};

// The painter handed to the simulation: colours cell (i, j) of Form1's view.
void PaintCell(int32_t i, int32_t j, Spin spin);
