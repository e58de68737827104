/*
 * Plays a list of timed clicks against the simulation and records what the window operations were
 * asked to do. RunProgram installs pump, pause and paint callbacks, which reach the recording and
 * the script through file-level pointers. The pump hands due clicks to ProgramClick, where a Start
 * runs StartSimulation inside the pump, so pumps can nest.
 */
#include "ScriptedWindow.h"

#include "RunControl.h"

#include <algorithm>
#include <pthread.h>
#include <stdexcept>

void WindowRecording::Paint(int32_t i, int32_t j, int16_t spin)
{
    ++paints;
    // The fields stay apart while spin is below 16 and j below 65536: i = 1, j = 2, spin = 1 packs
    // to 1048576 + 32 + 1.
    const uint64_t cell = (static_cast<uint64_t>(i) << 20) | (static_cast<uint64_t>(j) << 4) | static_cast<uint64_t>(spin);
    paintFingerprint = (paintFingerprint ^ cell) * 1099511628211ull;
}

bool WindowRecording::operator==(const WindowRecording& other) const
{
    return pumps == other.pumps && pauses == other.pauses && paints == other.paints &&
           paintFingerprint == other.paintFingerprint;
}

ClickScript::ClickScript(std::vector<ScriptedClick> clicks, std::function<void(Click)> handler)
    : clicks_(std::move(clicks)), handler_(std::move(handler))
{
    // Stable, so clicks set for the same pump keep their given order.
    std::stable_sort(clicks_.begin(), clicks_.end(),
                     [](const ScriptedClick& a, const ScriptedClick& b) { return a.pump < b.pump; });
}

void ClickScript::DeliverEarlyClicks()
{
    while (nextClick_ < clicks_.size() && clicks_[nextClick_].pump == 0)
        handler_(clicks_[nextClick_++].click);
}

void ClickScript::Pump(WindowRecording& recording, bool continuation)
{
    // A continuation neither counts as a pump nor queues clicks; it only delivers those still
    // waiting.
    if (!continuation) {
        ++recording.pumps;
        while (nextClick_ < clicks_.size() && clicks_[nextClick_].pump <= recording.pumps)
            queue_.push_back(clicks_[nextClick_++].click);
    }
    // Each click leaves the queue before its handler runs, since a Start may pump again from
    // within; the inner pump then carries on with the next click.
    while (!queue_.empty()) {
        const Click click = queue_.front();
        queue_.pop_front();
        handler_(click);
    }
}

namespace {
WindowRecording* ProgramRecording;
ClickScript* ProgramScript;

void ProgramClick(Click click)
{
    switch (click) {
    case Click::Start: StartSimulation(); break;
    case Click::StopContinue: Running = 1 - Running; break;
    case Click::Exit: StopRequested = 1; break;
    }
}

void ProgramPump()
{
    WindowRecording& r = *ProgramRecording;
    // The local's address marks the stack position, so the lowest and highest show how far nesting
    // moves it.
    const int frameMarker = 0;
    const auto frame = reinterpret_cast<uintptr_t>(&frameMarker);
    r.lowestPumpFrame = std::min(r.lowestPumpFrame, frame);
    r.highestPumpFrame = std::max(r.highestPumpFrame, frame);
    r.maxPumpDepth = std::max(r.maxPumpDepth, ++r.pumpDepth);
    ProgramScript->Pump(r);
    --r.pumpDepth;
}

void ProgramPause(int32_t milliseconds)
{
    ProgramRecording->pauses.push_back(milliseconds);
}

void ProgramPaint(int32_t i, int32_t j, Spin spin)
{
    ProgramRecording->Paint(i, j, spin);
}
}  // namespace

WindowRecording RunProgram(const std::vector<ScriptedClick>& clicks, int externalStarts)
{
    ResetSimulationState();
    WindowRecording recording;
    ClickScript script(clicks, ProgramClick);
    script.DeliverEarlyClicks();
    ProgramRecording = &recording;
    ProgramScript = &script;
    SetWindowOperations({ProgramPump, ProgramPause, ProgramPaint});
    for (int n = 0; n < externalStarts; ++n)
        StartSimulation();
    // The pointers aim at locals of this call, so the callbacks using them are removed first.
    SetWindowOperations({nullptr, nullptr, nullptr});
    ProgramRecording = nullptr;
    ProgramScript = nullptr;
    return recording;
}

void RunOnLargeStack(const std::function<void()>& f)
{
    constexpr size_t stackBytes = size_t{1} << 30;   // reserved, touched only as used
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const int created = pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&f));
    pthread_attr_destroy(&attributes);
    if (created != 0)
        throw std::runtime_error("cannot start a thread with a large stack");
    // The thread reads f through its address, so the join must precede the return.
    pthread_join(thread, nullptr);
}
