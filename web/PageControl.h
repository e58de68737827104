#pragma once
// The page's buttons and fields, and the window operations run control
// uses in the page.
//
// One thread, the browser's, as in the window. Run control's waits yield to
// the browser: the pump about once a display frame, the pauses for their
// whole length (Asyncify unwinds the stack and winds it up again after).
// The page's script queues the presses of the buttons; they are handled
// here, in order, at the next pump, as the window's clicks are, or at once
// when no run is going.

#include "WindowOperations.h"

// The pump, pause and painter of the page.
WindowOperations PageOperations();

// Handles every queued press and returns. The script calls it when no run
// is going (a Start runs its run inside it, so it may return much later).
extern "C" void PageHandlePresses();

// Presents the picture and lets the browser run its tasks, once a display
// frame at most: when enough time or passes went by since the last time.
void YieldWhenDue();
