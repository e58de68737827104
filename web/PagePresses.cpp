#include "PagePresses.h"

#include <emscripten.h>

namespace {
// Room for the longest text a setting can usefully have, and then some.
constexpr int PressTextSize = 256;
}  // namespace

EM_JS(int, TakeScriptPress, (), { return Module.takePress(); });

// Writes the current press's text number index into buffer (size bytes,
// zero-terminated) and returns its length in bytes, or -1.
EM_JS(int, CopyScriptPressText, (int index, char* buffer, int size), {
    var text = Module.pressText(index);
    if (text === null)
        return -1;
    if (lengthBytesUTF8(text) >= size)
        text = text.substring(0, size / 8) + '\u2026';
    return stringToUTF8(text, buffer, size);
});

PressKind TakePress()
{
    return static_cast<PressKind>(TakeScriptPress());
}

bool PressText(int index, std::string& text)
{
    char buffer[PressTextSize];
    const int length = CopyScriptPressText(index, buffer, PressTextSize);
    if (length < 0)
        return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}
