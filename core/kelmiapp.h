// The manager tree: producer → directors → managers → data sources.
//
// Every node has an Initialize/Terminate pair run by guarded cascades, so a
// node added to a running tree starts at once and a node leaving it stops.
// Links never own: whoever creates a node deletes it. Directors pace frames
// and fan window events out to their managers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "window_events.h"

namespace kelmiapp {

class IDataSource;
class IManager;
class IDirector;
class IProducer;
class InputJournal;

// The mouse position handed to managers: x then y as 32-bit integers, the
// layout of a Windows POINT.
struct CursorPoint {
    std::int32_t x;
    std::int32_t y;
};

// One of the window events that the producer fans out to every manager
// (window_events.h lists them).
struct WindowEvent {
#define KELM_WINDOW_EVENT_KIND(kind, carriesPoint) kind,
    enum class Kind : std::uint8_t { KELM_WINDOW_EVENTS(KELM_WINDOW_EVENT_KIND) };
#undef KELM_WINDOW_EVENT_KIND

    // Whether events of the kind carry the mouse's flags and point.
    static constexpr bool CarriesPoint(Kind kind) {
#define KELM_WINDOW_EVENT_POINT(kind, carriesPoint) carriesPoint,
        constexpr bool carries[] = {KELM_WINDOW_EVENTS(KELM_WINDOW_EVENT_POINT)};
#undef KELM_WINDOW_EVENT_POINT
        return carries[static_cast<std::uint8_t>(kind)];
    }

    Kind kind = Kind::Activate;
    std::uint32_t flags = 0;
    CursorPoint point{0, 0};
};

#define KELM_WINDOW_EVENT_COUNT(kind, carriesPoint) +1
inline constexpr int kWindowEventKinds = 0 KELM_WINDOW_EVENTS(KELM_WINDOW_EVENT_COUNT);
#undef KELM_WINDOW_EVENT_COUNT

// The children of a node, in the order they were added (the same node may
// stand twice). A pass visits entries appended while it runs; an entry erased
// while any pass runs is only blanked, so the pass's position stays valid,
// and blanks are swept when the outermost pass ends. This makes it safe for a
// manager to leave its director from inside one of its own calls.
template <class T>
class ChildList {
public:
    void Append(T* child) { entries_.push_back(child); }

    // Erases every entry equal to child.
    void Erase(T* child) {
        if (passes_ == 0) {
            entries_.remove(child);
            return;
        }
        for (T*& entry : entries_) {
            if (entry == child) {
                entry = nullptr;
                blanks_ = true;
            }
        }
    }

    std::size_t Count(const T* child) const {
        return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), child));
    }

    std::size_t size() const {
        return entries_.size() - Count(nullptr);
    }

    bool empty() const { return size() == 0; }

    // Calls visit(child) for each entry from the front, comparing with the
    // end at every step.
    template <class Visit>
    void ForEach(Visit&& visit) {
        Pass pass(*this);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (T* child = *it) visit(child);
        }
    }

private:
    struct Pass {
        explicit Pass(ChildList& list) : list(list) { ++list.passes_; }
        ~Pass() {
            if (--list.passes_ == 0 && list.blanks_) {
                list.entries_.remove(nullptr);
                list.blanks_ = false;
            }
        }
        ChildList& list;
    };

    std::list<T*> entries_;
    int passes_ = 0;
    bool blanks_ = false;
};

// The upper levels of the tree. Self is the deriving class, Child the base
// class of the level below; the child's upward link points at a Self.
template <class Self, class Child>
class Parent {
public:
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    // Only unlinks and clears: by the time this runs the derived parts are
    // gone, so a shut-down from here reaches this level's empty Terminate.
    virtual ~Parent();
    virtual void Initialize() {}
    virtual void Terminate() {}

    void Startup();
    void Shutdown();
    void Add(Child* child);
    void Remove(Child* child);

    ChildList<Child> children;
    bool initialized = false;
    bool initializing = false;
    bool terminating = false;

protected:
    Parent() = default;
};

// A resource under a manager: a surface, a palette, a sound or music buffer.
class IDataSource {
public:
    IDataSource() = default;
    IDataSource(const IDataSource&) = delete;
    IDataSource& operator=(const IDataSource&) = delete;

    virtual ~IDataSource();
    virtual void Initialize() {}
    virtual void Terminate() {}

    void Startup();
    void Shutdown();

    bool initializing = false;
    bool initialized = false;
    bool terminating = false;
    IManager* owner = nullptr;
};

// Receives every frame and every window event from its director. Every
// default does nothing, so a manager overrides only what it needs.
class IManager : public Parent<IManager, IDataSource> {
public:
    ~IManager() override;

    virtual void Update(IDirector* director) { (void)director; }
    virtual void Draw(IDirector* director) { (void)director; }
    virtual void OnCreate(IDirector* director) { (void)director; }
    virtual void OnDestroy(IDirector* director) { (void)director; }
    virtual void OnBeginLoop(IDirector* director) { (void)director; }
    virtual void OnEndLoop(IDirector* director) { (void)director; }
    virtual void OnActivate(IDirector* director) { (void)director; }
    virtual void OnDeactivate(IDirector* director) { (void)director; }
    virtual void OnSetCursor(IDirector* director) { (void)director; }
    virtual void OnLButtonDown(IDirector* director, std::uint32_t flags, const CursorPoint* point) {
        (void)director, (void)flags, (void)point;
    }
    virtual void OnLButtonUp(IDirector* director, std::uint32_t flags, const CursorPoint* point) {
        (void)director, (void)flags, (void)point;
    }
    virtual void OnMouseMove(IDirector* director, std::uint32_t flags, const CursorPoint* point) {
        (void)director, (void)flags, (void)point;
    }
    virtual void OnFullScreen(bool fullScreen) { (void)fullScreen; }
    virtual void OnKeyF4() {}
    virtual void OnKeyF11() {}

    IDirector* director = nullptr;
};

// Turns a millisecond clock into logical frames at frameRate per second and
// relays window events to its managers.
class IDirector : public Parent<IDirector, IManager> {
public:
    ~IDirector() override;
    void Initialize() override;
    void Terminate() override;
    virtual void BeginTiming() {}
    virtual void EndTiming() {}
    // Milliseconds as an unsigned 32-bit count that wraps.
    virtual std::uint32_t GetTime() = 0;
    virtual void Idle() {}

    // One pacing pass: the due updates (at most maxCatchUp + 1), then one
    // draw. While the producer replays a recording, a due step makes as many
    // updates as the recorded one did, after the events recorded before it.
    void Step();

    // A seed for a game's random numbers, from the clock; a recorded run
    // keeps it and its replay is given it back.
    std::uint32_t RandomSeed();

    void OnCreate();
    void OnDestroy();
    void OnBeginLoop();
    void OnEndLoop();
    // The window events' relays, one per row of window_events.h
    // (OnActivate(), OnLButtonDown(flags, point), …): each calls the
    // managers' hook of the same name, in list order.
#define KELM_DIRECTOR_RELAY(kind, carriesPoint) KELM_DIRECTOR_RELAY_##carriesPoint(kind)
#define KELM_DIRECTOR_RELAY_false(kind) void On##kind();
#define KELM_DIRECTOR_RELAY_true(kind) void On##kind(std::uint32_t flags, const CursorPoint* point);
    KELM_WINDOW_EVENTS(KELM_DIRECTOR_RELAY)
#undef KELM_DIRECTOR_RELAY_true
#undef KELM_DIRECTOR_RELAY_false
#undef KELM_DIRECTOR_RELAY
    // The relay of any kind; flags and point reach only the hooks that take them.
    void Relay(WindowEvent::Kind kind, std::uint32_t flags, const CursorPoint* point);

    IProducer* producer = nullptr;
    std::int32_t maxCatchUp = 0;
    std::int32_t frameRate = 60;
    std::int32_t skipped = 0;
    std::int32_t measuredRate = 0;
    std::uint32_t framesDone = 0;
    std::int32_t framesThisSecond = 0;
    std::uint32_t startTime = 0;
    std::uint32_t secondStart = 0;
};

// The application: owns the main window and the message loop.
class IProducer : public Parent<IProducer, IDirector> {
public:
    virtual int Run() = 0;
    virtual void Quit(int exitCode) = 0;

    // Stores the flag, then tells every manager of every director, whether
    // or not the value changed.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return fullScreen_; }

    // The main window's title: "KELM" unless the game gives its own, best
    // in its constructor, before the window is made; a producer whose
    // window is up retitles it at once.
    virtual void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }

    // The recording being made or replayed, if any (input_journal.h); not owned.
    InputJournal* journal = nullptr;

private:
    bool fullScreen_ = false;
    std::string title_ = "KELM";
};

// The upward link of each level, for the generic tree operations.
inline IManager*& UpLink(IDataSource* node) { return node->owner; }
inline IDirector*& UpLink(IManager* node) { return node->director; }
inline IProducer*& UpLink(IDirector* node) { return node->producer; }

extern template class Parent<IManager, IDataSource>;
extern template class Parent<IDirector, IManager>;
extern template class Parent<IProducer, IDirector>;

}  // namespace kelmiapp
