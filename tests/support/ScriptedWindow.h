#pragma once
// A stand-in for the window in run-control tests: a pump that delivers button
// clicks at chosen pumps through a queue (as a real event queue would), a
// pause that records its durations instead of sleeping, and a painter that
// counts and fingerprints the cells it is handed.
//
// The same script drives the program (through SetWindowOperations) and the
// reference model, so that their runs can be compared step for step.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

enum class Click { Start, StopContinue, Exit };

struct ScriptedClick {
    uint64_t pump;   // 1-based number of the pump call that finds it queued; 0: before the first Start
    Click click;
};

struct WindowRecording {
    uint64_t pumps = 0;
    std::vector<int32_t> pauses;
    uint64_t paints = 0;
    uint64_t paintFingerprint = 1469598103934665603ull;   // FNV-1a offset basis
    int pumpDepth = 0;
    int maxPumpDepth = 0;
    uintptr_t lowestPumpFrame = UINTPTR_MAX;
    uintptr_t highestPumpFrame = 0;

    void Paint(int32_t i, int32_t j, int16_t spin);
    bool operator==(const WindowRecording& other) const;   // pumps, pauses, paints
};

// Delivers a script to handlers. Call Pump() from the window's pump.
class ClickScript {
public:
    ClickScript(std::vector<ScriptedClick> clicks, std::function<void(Click)> handler);
    // Hands the clicks of pump 0 to the handler now, before any run.
    void DeliverEarlyClicks();
    // continuation: this pump is the first pump of a run that a Start inside
    // the previous pump began (nested run control): it finds the same queue
    // at the same moment, so it is not counted as a new pump.
    void Pump(WindowRecording& recording, bool continuation = false);

private:
    std::vector<ScriptedClick> clicks_;
    size_t nextClick_ = 0;
    std::deque<Click> queue_;
    std::function<void(Click)> handler_;
};

// Drives the program's own run control with a script. Resets all
// process-wide state first. externalStarts: presses of Start made while no run
// is active (each after the previous run ended); clicks before the first
// Start are given as pump 0 and delivered before it.
WindowRecording RunProgram(const std::vector<ScriptedClick>& clicks, int externalStarts);

// Runs f on a thread with a large stack (for deeply nested reference runs).
void RunOnLargeStack(const std::function<void()>& f);
