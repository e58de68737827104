#include "PageControl.h"

#include "PagePicture.h"
#include "PagePresses.h"
#include "PageRowStream.h"
#include "PageRows.h"
#include "PageRun.h"
#include "PageSettings.h"
#include "RunControl.h"
#include "SpinLattice.h"
#include "WindowCaption.h"

#include <emscripten.h>

#include <string>

namespace {
// A run that wants its rows lets the browser have its turn after this much
// work, or after this many passes: a clock that stands still while the page
// computes (a headless browser's virtual time) must not keep it from
// yielding.
constexpr double WorkMillisecondsPerYield = 10;
constexpr int MaxPassesPerYield = 32;
// At the fastest speed, the sweeps of a display frame stop this long after
// the frame began, leaving the rest of a 60 Hz frame to the browser.
constexpr double FastestFrameMilliseconds = 13;
constexpr int FastestSpeed = 0;
constexpr const char* FastestSpeedName = "fastest";

// As the script shows them (page.html).
enum class RunState { Idle = 0, Starting = 1, Running = 2, Paused = 3, Stopped = 4, Finished = 5 };

double LastYield;
int PassesSinceYield;
int SweepsSinceYield;
int SweepsPerFrame = FastestSpeed;
// A run's loop is on the stack (a Start from outside is being driven).
bool RunGoing;
// From a Start until the first pump of its run.
bool Starting;
// The pass after the last pump makes a sweep.
bool SweepFollows;
// Sweeps still to make for the Step button before the run pauses again.
int StepsPending;
RunState ShownState = RunState::Idle;
RunState LastEnd = RunState::Idle;

void NoteYield()
{
    LastYield = emscripten_get_now();
    PassesSinceYield = 0;
    SweepsSinceYield = 0;
}
}  // namespace

// Let the browser run the tasks waiting for it (input, painting) and
// return, the first as soon as they are done, the second at the next display
// frame, the third after milliseconds or at the next press (Asyncify
// imports: the stack is unwound meanwhile).
EM_JS(void, YieldToBrowser, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.afterBrowserTasks(wakeUp); });
});
EM_JS(void, WaitForFrame, (), { Asyncify.handleSleep(function(wakeUp) { Module.afterFrame(wakeUp); }); });
// When the display frame WaitForFrame last waited for began (the clock of
// emscripten_get_now).
EM_JS(double, FrameBegan, (), { return Module.frameBegan(); });
EM_JS(void, WaitForPressOrTime, (int milliseconds), {
    Asyncify.handleSleep(function(wakeUp) { Module.afterPressOrTime(milliseconds, wakeUp); });
});

EM_JS(void, ShowPageMessage, (const char* text), { Module.showMessage(UTF8ToString(text)); });
EM_JS(void, ShowCaption, (const char* text), { Module.showCaption(UTF8ToString(text)); });
EM_JS(void, ShowScriptRunState, (int state), { Module.showRunState(state); });
EM_JS(void, AddScriptLog, (const char* text), { Module.addLog(UTF8ToString(text)); });
EM_JS(void, DownloadScriptRows, (const char* name), { Module.downloadRows(UTF8ToString(name)); });

namespace {
void ShowState()
{
    RunState state = LastEnd;
    if (RunGoing)
        state = Starting ? RunState::Starting
                         : Running == 1 && StepsPending == 0 ? RunState::Running : RunState::Paused;
    if (state == ShownState)
        return;
    ShownState = state;
    ShowScriptRunState(static_cast<int>(state));
}

void Log(const std::string& text)
{
    AddScriptLog(("sweep " + std::to_string(PageRunSweeps()) + ": " + text).c_str());
}

// The texts of the current press from number first on, as pairs.
PageSettingTexts PressPairs(int first)
{
    PageSettingTexts pairs;
    std::string name;
    std::string text;
    for (int index = first; PressText(index, name) && PressText(index + 1, text); index += 2)
        pairs.emplace_back(name, text);
    return pairs;
}

// The Start's first pump has come, or its run is over: its start
// configuration is noted (if the start pause did not already).
void EndStarting()
{
    if (!Starting)
        return;
    NotePageStartConfiguration();
    Starting = false;
}

// The sweep of the pass after the last pump is made.
void NoteSweepMade()
{
    NotePageSweep();
    ++SweepsSinceYield;
    if (StepsPending > 0 && --StepsPending == 0)
        Running = 0;
}

void StartPress()
{
    std::string message;
    if (!UsePageSettingsForStart(PressPairs(0), message)) {
        ShowPageMessage(message.c_str());
        return;
    }
    ShowPageMessage("");
    const PageSettingValues& used = PageSettingsInUse();
    ShowCaption(WindowCaptionText(used.temperature).c_str());
    StepsPending = 0;
    SweepFollows = false;
    Starting = true;
    BeginPageRun();
    AddScriptLog(("Start " + std::to_string(PageRunStart()) + ": T " + ShortestDecimal(used.temperature) + ", seed " +
                  std::to_string(used.seed) + ", " + StartChoiceName(used.start) + " start")
                     .c_str());
    if (RunGoing) {
        // Inside the pump: the running loop carries on with the fresh run.
        StartSimulation();
        return;
    }
    RunGoing = true;
    ShowState();
    StartSimulation();
    RunGoing = false;
    // A run that reached the pass limit ends without a pump after its last
    // sweep.
    EndStarting();
    if (SweepFollows)
        NoteSweepMade();
    SweepFollows = false;
    StepsPending = 0;
    FlushRowStream();
    LastEnd = StopRequested == 1 ? RunState::Stopped : RunState::Finished;
    ShowState();
}

void SettingPress()
{
    std::string name;
    std::string text;
    std::string change;
    std::string message;
    if (!PressText(0, name) || !PressText(1, text) || !ChangePageSetting(name, text, RunGoing, change, message)) {
        ShowPageMessage(message.c_str());
        return;
    }
    ShowPageMessage("");
    ShowCaption(WindowCaptionText(CurrentTemperature()).c_str());
    if (!RunGoing || change.empty())
        return;
    Log(change);
    NotePageTemperature();
}

void SpeedPress()
{
    std::string text;
    long speed = FastestSpeed;
    std::string error;
    PressText(0, text);
    if (text != FastestSpeedName && !ReadWholeNumber("speed", text, 1, MaxSweepsPerFrame, speed, error)) {
        ShowPageMessage(("The speed must be a whole number of sweeps a frame from 1 to " +
                         std::to_string(MaxSweepsPerFrame) + ", or " + FastestSpeedName + ".")
                            .c_str());
        return;
    }
    ShowPageMessage("");
    SweepsPerFrame = static_cast<int>(speed);
}

// "ising-start-1-sweep-1200" for the current run's files.
std::string DownloadName()
{
    return "ising-start-" + std::to_string(PageRunStart()) + "-sweep-" + std::to_string(PageRunSweeps());
}

void DownloadPress(PressKind kind)
{
    if (PageRunStart() == 0) {
        ShowPageMessage("There is nothing to download yet: press Start first.");
        return;
    }
    if (kind == PressKind::DownloadRows) {
        FlushRowStream();
        DownloadScriptRows((DownloadName() + ".csv").c_str());
    } else {
        DownloadLatticePicture((DownloadName() + ".png").c_str());
    }
}

void HandlePresses()
{
    for (;;) {
        const PressKind press = TakePress();
        switch (press) {
        case PressKind::None: return;
        case PressKind::Start: StartPress(); break;
        case PressKind::StopContinue:
            // Continue while stepping: the steps give way to the run.
            if (StepsPending > 0)
                StepsPending = 0;
            else
                Running = 1 - Running;
            break;
        case PressKind::Exit: StopRequested = 1; break;
        case PressKind::Step:
            if (RunGoing && (Running == 0 || StepsPending > 0)) {
                ++StepsPending;
                Running = 1;
            }
            break;
        case PressKind::Setting: SettingPress(); break;
        case PressKind::Speed: SpeedPress(); break;
        case PressKind::DownloadRows:
        case PressKind::DownloadPicture: DownloadPress(press); break;
        case PressKind::Rows:
            if (!RunGoing)
                MakePageRows(PressPairs(0));
            break;
        }
    }
}

// Once a display frame: after SweepsPerFrame sweeps, or at the fastest
// speed FastestFrameMilliseconds after the frame began (or after
// MaxPassesPerYield passes, for a clock that stands still), the picture is
// presented and the page waits for the next frame. So at a speed of n, a
// frame begins after every n-th sweep of a run that is not paused.
void WaitWhenFrameDone()
{
    ++PassesSinceYield;
    const bool done = SweepsPerFrame == FastestSpeed
                          ? PassesSinceYield >= MaxPassesPerYield ||
                                emscripten_get_now() - LastYield >= FastestFrameMilliseconds
                          : SweepsSinceYield >= SweepsPerFrame;
    if (!done)
        return;
    PresentPagePicture();
    WaitForFrame();
    NoteYield();
    LastYield = FrameBegan();
}

void PagePump()
{
    if (Starting)
        EndStarting();
    else if (SweepFollows)
        NoteSweepMade();
    SweepFollows = false;
    ShowState();
    WaitWhenFrameDone();
    HandlePresses();
    EndStarting();   // a Start among the presses: this is its run's first pump
    SweepFollows = Running == 1 && StopRequested != 1;
    ShowState();
}

void PagePause(int32_t milliseconds)
{
    PresentPagePicture();
    if (Starting) {
        // The start pause: the start picture and its readouts stand still
        // for the whole pause, and presses wait for its end.
        NotePageStartConfiguration();
        ShowState();
        emscripten_sleep(static_cast<unsigned>(milliseconds));
    } else {
        ShowState();
        WaitForPressOrTime(milliseconds);
    }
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
    ShowState();
}
