#include "PageControl.h"

#include "PagePicture.h"
#include "PageSettings.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "WindowCaption.h"

#include <emscripten.h>

#include <string>

namespace {
// The browser gets its turn after this much work (so that it can show 60
// frames a second and answer at once)...
constexpr double WorkMillisecondsPerYield = 10;
// ... or after this many passes: a clock that stands still while the page
// computes (a headless browser's virtual time) must not keep it from
// yielding.
constexpr int MaxPassesPerYield = 32;
constexpr int FieldTextSize = 256;

// As the script queues them (page.html).
enum Press { NoPress = 0, StartPress = 1, StopContinuePress = 2, ExitPress = 3 };

double LastYield;
int PassesSinceYield;

void NoteYield()
{
    LastYield = emscripten_get_now();
    PassesSinceYield = 0;
}
}  // namespace

// Lets the browser run the tasks waiting for it (input, painting the
// canvas) and returns (an Asyncify import: the stack is unwound meanwhile).
EM_JS(void, YieldToBrowser, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.afterBrowserTasks(wakeUp); });
});

// The oldest queued press, with the fields' text as it was when the button
// was pressed, or NoPress. A text too long for its buffer is cut short and
// ends in an ellipsis, so that it is refused (and shown) rather than read as
// its beginning.
EM_JS(int, TakePress, (char* temperature, char* seed, char* start, int size), {
    var press = Module.takePress();
    if (!press)
        return 0;
    function store(text, buffer) {
        if (lengthBytesUTF8(text) >= size)
            text = text.substring(0, size / 8) + '\u2026';
        stringToUTF8(text, buffer, size);
    }
    store(press.temperature, temperature);
    store(press.seed, seed);
    store(press.start, start);
    return press.kind;
});

EM_JS(void, ShowPageMessage, (const char* text), { Module.showMessage(UTF8ToString(text)); });
EM_JS(void, ShowCaption, (const char* text), { Module.showCaption(UTF8ToString(text)); });

namespace {
void StartClick(const PageFieldTexts& fields)
{
    std::string error;
    if (!ApplyPageSettings(fields, error)) {
        ShowPageMessage(error.c_str());
        return;
    }
    ShowPageMessage("");
    ShowCaption(WindowCaptionText(CurrentTemperature()).c_str());
    StartSimulation();
}

void HandlePresses()
{
    char temperature[FieldTextSize];
    char seed[FieldTextSize];
    char start[FieldTextSize];
    for (;;) {
        const int press = TakePress(temperature, seed, start, FieldTextSize);
        if (press == StartPress)
            StartClick({temperature, seed, start});
        else if (press == StopContinuePress)
            Running = 1 - Running;
        else if (press == ExitPress)
            StopRequested = 1;
        else
            return;
    }
}

void PagePump()
{
    YieldWhenDue();
    HandlePresses();
}

void PagePause(int32_t milliseconds)
{
    PresentPagePicture();
    emscripten_sleep(static_cast<unsigned>(milliseconds));
    NoteYield();
}
}  // namespace

void YieldWhenDue()
{
    if (++PassesSinceYield < MaxPassesPerYield && emscripten_get_now() - LastYield < WorkMillisecondsPerYield)
        return;
    PresentPagePicture();
    YieldToBrowser();
    NoteYield();
}

WindowOperations PageOperations()
{
    return {PagePump, PagePause, PaintPageCell};
}

extern "C" EMSCRIPTEN_KEEPALIVE void PageHandlePresses()
{
    NoteYield();
    HandlePresses();
    PresentPagePicture();
}
