#pragma once
// The page's buttons, settings and downloads, and the window operations run
// control uses in the page.
//
// One thread, the browser's, as in the window. Run control's waits yield to
// the browser: the pump once a display frame (after the sweeps a frame the
// speed control asks for), the start pause for its whole length, a paused
// pass for a second or until the next press (Asyncify unwinds the stack and
// winds it up again after). The script queues the presses (PagePresses.h);
// they are handled here, in order, at the next pump, as the window's clicks
// are, or at once when no run is going. A changed live setting takes effect
// between two passes, so the next sweep is made with it.

#include "WindowOperations.h"

// Sweeps a frame the speed control offers at most.
constexpr int MaxSweepsPerFrame = 100;

// The pump, pause and painter of the page.
WindowOperations PageOperations();

// Handles every queued press and returns. The script calls it when no run
// is going (a Start runs its run inside it, so it may return much later).
extern "C" void PageHandlePresses();

// Presents the picture and lets the browser run the tasks waiting for it,
// when enough time or passes went by since the last time: for runs that
// want their rows, not a picture (PageRows.h).
void YieldWhenDue();
