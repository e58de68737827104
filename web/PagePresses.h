#pragma once
// The presses the page's script queues: a button, a changed setting, a
// download, the address's ?rows. Each carries texts (page.html says which);
// they are taken here one at a time, oldest first, and are handled in that
// order.

#include <string>

// As the script numbers them (page.html).
enum class PressKind {
    None = 0,              // the queue is empty
    Start = 1,             // texts: name, value, name, value ... of every setting
    StopContinue = 2,
    Exit = 3,
    Step = 4,              // one sweep while paused
    Setting = 5,           // texts: the setting's name and its new value
    Speed = 6,             // text: sweeps a frame, or "fastest"
    DownloadRows = 7,
    DownloadPicture = 8,
    Rows = 9,              // texts: "rows", the count, then as for Start
};

// Makes the oldest queued press the current one and returns its kind, or
// None (and no current press) when the queue is empty.
PressKind TakePress();

// The current press's text number index (0, 1, ...) as UTF-8 bytes, zero
// bytes kept, so that "1.8\0abc" stays what it is; false when the press has
// fewer texts. A text too long for the page is cut short and ends in an
// ellipsis, so that it is refused (and shown) rather than read as its
// beginning.
bool PressText(int index, std::string& text);
