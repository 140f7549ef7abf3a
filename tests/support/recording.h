// Recording nodes for the framework's tests: every hook and event appends
// "<name>.<operation>" to a shared log, and a test can act inside any call
// (throw, add a node, read state) through the node's hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kelmgame.h"
#include "kelmiapp.h"

namespace kelmtest {

struct EventLog {
    std::vector<std::string> entries;

    void Record(const std::string& name, const char* operation) { entries.push_back(name + "." + operation); }
    // The entries that start with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;
    void Clear() { entries.clear(); }
};

// Called with the operation's name at the start of every recorded call.
using Hook = std::function<void(const std::string& operation)>;

class RecordingDataSource : public kelmiapp::IDataSource {
public:
    RecordingDataSource(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Initialize() override { Note("Initialize"); }
    void Terminate() override { Note("Terminate"); }

    Hook hook;

private:
    void Note(const char* operation) {
        log_.Record(name_, operation);
        if (hook) hook(operation);
    }
    EventLog& log_;
    std::string name_;
};

// Records every manager operation; Base is IManager or IActor.
template <class Base>
class Recorder : public Base {
public:
    Recorder(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Recorder() override { log_.Record(name_, "~"); }

    void Initialize() override { Note("Initialize"); }
    void Terminate() override { Note("Terminate"); }
    void Update(kelmiapp::IDirector* d) override { Note("Update", d); }
    void Draw(kelmiapp::IDirector* d) override { Note("Draw", d); }
    void OnCreate(kelmiapp::IDirector* d) override { Note("OnCreate", d); }
    void OnDestroy(kelmiapp::IDirector* d) override { Note("OnDestroy", d); }
    void OnBeginLoop(kelmiapp::IDirector* d) override { Note("OnBeginLoop", d); }
    void OnEndLoop(kelmiapp::IDirector* d) override { Note("OnEndLoop", d); }
    void OnActivate(kelmiapp::IDirector* d) override { Note("OnActivate", d); }
    void OnDeactivate(kelmiapp::IDirector* d) override { Note("OnDeactivate", d); }
    void OnSetCursor(kelmiapp::IDirector* d) override { Note("OnSetCursor", d); }
    void OnLButtonDown(kelmiapp::IDirector* d, std::uint32_t flags, const kelmiapp::CursorPoint* p) override {
        NoteMouse("OnLButtonDown", d, flags, p);
    }
    void OnLButtonUp(kelmiapp::IDirector* d, std::uint32_t flags, const kelmiapp::CursorPoint* p) override {
        NoteMouse("OnLButtonUp", d, flags, p);
    }
    void OnMouseMove(kelmiapp::IDirector* d, std::uint32_t flags, const kelmiapp::CursorPoint* p) override {
        NoteMouse("OnMouseMove", d, flags, p);
    }
    void OnFullScreen(bool fullScreen) override {
        lastFullScreen = fullScreen;
        Note("OnFullScreen", nullptr);
    }
    void OnKeyF4() override { Note("OnKeyF4", nullptr); }
    void OnKeyF11() override { Note("OnKeyF11", nullptr); }

    const std::string& name() const { return name_; }

    Hook hook;
    // What the last call received.
    kelmiapp::IDirector* lastDirector = nullptr;
    std::uint32_t lastFlags = 0;
    kelmiapp::CursorPoint lastPoint{};
    bool lastFullScreen = false;
    // The director's skipped counter as each Update and Draw saw it.
    std::vector<int> skippedSeen;

protected:
    void Note(const char* operation, kelmiapp::IDirector* d = nullptr) {
        lastDirector = d;
        if (d && (std::string(operation) == "Update" || std::string(operation) == "Draw"))
            skippedSeen.push_back(d->skipped);
        log_.Record(name_, operation);
        if (hook) hook(operation);
    }
    void NoteMouse(const char* operation, kelmiapp::IDirector* d, std::uint32_t flags,
                   const kelmiapp::CursorPoint* p) {
        lastFlags = flags;
        lastPoint = *p;
        Note(operation, d);
    }

    EventLog& log_;
    std::string name_;
};

using RecordingManager = Recorder<kelmiapp::IManager>;

class RecordingActor : public Recorder<kelmgame::IActor> {
public:
    using Recorder::Recorder;
    void OnNotify(kelmgame::IActor* sender) override {
        lastSender = sender;
        Note("OnNotify");
    }
    kelmgame::IActor* lastSender = nullptr;
};

// A director on a clock that the test sets; it counts its timing calls.
class FakeDirector : public kelmiapp::IDirector {
public:
    std::uint32_t GetTime() override {
        ++getTimeCalls;
        return clock;
    }
    void BeginTiming() override { ++beginTimingCalls; }
    void EndTiming() override { ++endTimingCalls; }
    void Idle() override { ++idleCalls; }

    std::uint32_t clock = 0;
    int getTimeCalls = 0;
    int beginTimingCalls = 0;
    int endTimingCalls = 0;
    int idleCalls = 0;
};

// One log for the nodes that must be default-constructible, such as the
// type arguments of a Game<>.
EventLog& SharedLog();

template <const char* Name>
class SharedRecordingManager : public RecordingManager {
public:
    SharedRecordingManager() : RecordingManager(SharedLog(), Name) {}
};

class RecordingProducer : public kelmiapp::IProducer {
public:
    int Run() override { return 0; }
    void Quit(int exitCode) override { lastQuit = exitCode; }
    int lastQuit = -1;
};

}  // namespace kelmtest
