#include "WindowOperations.h"

namespace {
void NoPump() {}
void NoPause(int32_t) {}
void NoPaint(int32_t, int32_t, Spin) {}
}  // namespace

PumpOperation Pump = NoPump;
PauseOperation Pause = NoPause;
PainterOperation PaintCellOperation = NoPaint;

void SetWindowOperations(const WindowOperations& operations)
{
    Pump = operations.pump ? operations.pump : NoPump;
    Pause = operations.pause ? operations.pause : NoPause;
    PaintCellOperation = operations.painter ? operations.painter : NoPaint;
}
