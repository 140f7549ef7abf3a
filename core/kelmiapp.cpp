#include "kelmiapp.h"

#include "input_journal.h"

namespace kelmiapp {

namespace {

// Destruction step shared by the three lower levels: leave the parent, and
// if both were running, stop this node at the level being destroyed.
template <class Node>
void LeaveParent(Node* node) {
    auto*& link = UpLink(node);
    if (!link) return;
    auto* parent = link;
    parent->children.Erase(node);
    link = nullptr;
    if (parent->initialized && node->initialized && !node->terminating) node->Shutdown();
}

}  // namespace

template <class Self, class Child>
Parent<Self, Child>::~Parent() {
    children.ForEach([this](Child* child) {
        UpLink(child) = nullptr;
        if (initialized && child->initialized && !child->terminating) child->Shutdown();
    });
}

template <class Self, class Child>
void Parent<Self, Child>::Startup() {
    if (initializing || initialized) return;
    initializing = true;
    Initialize();
    children.ForEach([](Child* child) { child->Startup(); });
    initializing = false;
    initialized = true;
}

template <class Self, class Child>
void Parent<Self, Child>::Shutdown() {
    if (!initialized || terminating) return;
    terminating = true;
    children.ForEach([](Child* child) { child->Shutdown(); });
    Terminate();
    terminating = false;
    initialized = false;
}

template <class Self, class Child>
void Parent<Self, Child>::Add(Child* child) {
    children.Append(child);
    UpLink(child) = static_cast<Self*>(this);
    if (initialized) child->Startup();
}

template <class Self, class Child>
void Parent<Self, Child>::Remove(Child* child) {
    children.Erase(child);
    UpLink(child) = nullptr;
    if (initialized && child->initialized && !child->terminating) child->Shutdown();
}

template class Parent<IManager, IDataSource>;
template class Parent<IDirector, IManager>;
template class Parent<IProducer, IDirector>;

IDataSource::~IDataSource() { LeaveParent(this); }

void IDataSource::Startup() {
    if (initializing || initialized) return;
    initializing = true;
    Initialize();
    initializing = false;
    initialized = true;
}

void IDataSource::Shutdown() {
    if (!initialized || terminating) return;
    terminating = true;
    Terminate();
    terminating = false;
    initialized = false;
}

IManager::~IManager() { LeaveParent(this); }

IDirector::~IDirector() { LeaveParent(this); }

void IDirector::Initialize() {
    BeginTiming();
    skipped = 0;
    measuredRate = 0;
    framesThisSecond = 0;
    framesDone = 0;
    startTime = secondStart = GetTime();
}

void IDirector::Terminate() { EndTiming(); }

void IDirector::Step() {
    // All differences are unsigned 32-bit, so a clock that wraps past 2^32 ms
    // keeps the schedule.
    const std::uint32_t now = GetTime();
    if (now - secondStart >= 1000u) {
        measuredRate = framesThisSecond;
        framesThisSecond = 0;
        secondStart = now;
    }
    const std::uint32_t elapsed = now - startTime;
    const std::uint32_t rate = static_cast<std::uint32_t>(frameRate);
    // Whole seconds and the millisecond remainder apart keep every product
    // inside 32 bits; the + 2 runs the schedule two frames ahead of the clock.
    const std::uint32_t target = ((elapsed % 1000u) * rate) / 1000u + (elapsed / 1000u) * rate + 2u;
    if (framesDone >= target) {
        Idle();
        return;
    }
    InputJournal* journal = producer ? producer->journal : nullptr;
    const bool replaying = journal && journal->Replaying();
    std::int64_t passes = 0;
    if (replaying) {
        std::uint32_t recorded = 0;
        const std::uint32_t most = static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{maxCatchUp} + 1, 0));
        if (!journal->NextStep(&recorded, most)) {
            Idle();
            return;
        }
        passes = recorded;
    } else {
        std::int64_t due = static_cast<std::int32_t>(target - framesDone);
        if (due <= 0) due = 1;
        passes = std::min<std::int64_t>(due, std::int64_t{maxCatchUp} + 1);
        if (journal) journal->RecordStep(static_cast<std::uint32_t>(std::max<std::int64_t>(passes, 0)));
    }

    skipped = -1;
    for (std::int64_t i = 0; i < passes; ++i) {
        children.ForEach([this](IManager* m) { m->Update(this); });
        ++skipped;
        ++framesDone;
    }
    children.ForEach([this](IManager* m) { m->Draw(this); });
    if (replaying) {
        // A replay keeps the recorded updates' pace, and gives up on it
        // only when it has fallen further behind than a step can catch up.
        if (static_cast<std::int32_t>(target - framesDone) > std::int64_t{maxCatchUp} + 1) framesDone = target;
    } else {
        // Frames due beyond the catch-up limit are dropped, not carried over.
        framesDone = target;
    }
    ++framesThisSecond;
}

std::uint32_t IDirector::RandomSeed() {
    // The milliseconds mixed (the finaliser of MurmurHash3), so that runs
    // started a moment apart get unrelated seeds.
    std::uint32_t seed = GetTime() + 0x9E3779B9u;
    seed ^= seed >> 16;
    seed *= 0x85EBCA6Bu;
    seed ^= seed >> 13;
    seed *= 0xC2B2AE35u;
    seed ^= seed >> 16;
    return producer && producer->journal ? producer->journal->Seed(seed) : seed;
}

void IDirector::OnCreate() { children.ForEach([this](IManager* m) { m->OnCreate(this); }); }
void IDirector::OnDestroy() { children.ForEach([this](IManager* m) { m->OnDestroy(this); }); }
void IDirector::OnBeginLoop() { children.ForEach([this](IManager* m) { m->OnBeginLoop(this); }); }
void IDirector::OnEndLoop() { children.ForEach([this](IManager* m) { m->OnEndLoop(this); }); }
namespace {

// A manager's hook called with what it takes: the director, and for the
// mouse's events its flags and point.
void Call(IManager& manager, void (IManager::*hook)(IDirector*), IDirector* director, std::uint32_t,
          const CursorPoint*) {
    (manager.*hook)(director);
}
void Call(IManager& manager, void (IManager::*hook)(), IDirector*, std::uint32_t, const CursorPoint*) {
    (manager.*hook)();
}
void Call(IManager& manager, void (IManager::*hook)(IDirector*, std::uint32_t, const CursorPoint*),
          IDirector* director, std::uint32_t flags, const CursorPoint* point) {
    (manager.*hook)(director, flags, point);
}

// A row's point column says what its hook takes.
constexpr bool TakesPoint(void (IManager::*)(IDirector*, std::uint32_t, const CursorPoint*)) { return true; }
template <class Hook>
constexpr bool TakesPoint(Hook) {
    return false;
}
#define KELM_CHECK_HOOK(kind, carriesPoint)                          \
    static_assert(TakesPoint(&IManager::On##kind) == carriesPoint, \
                  "window_events.h: the point column of " #kind " disagrees with IManager::On" #kind);
KELM_WINDOW_EVENTS(KELM_CHECK_HOOK)
#undef KELM_CHECK_HOOK

}  // namespace

void IDirector::Relay(WindowEvent::Kind kind, std::uint32_t flags, const CursorPoint* point) {
    switch (kind) {
#define KELM_RELAY_CASE(name, carriesPoint)                                                           \
    case WindowEvent::Kind::name:                                                                     \
        children.ForEach([&](IManager* m) { Call(*m, &IManager::On##name, this, flags, point); }); \
        break;
        KELM_WINDOW_EVENTS(KELM_RELAY_CASE)
#undef KELM_RELAY_CASE
    }
}

#define KELM_DEFINE_RELAY(kind, carriesPoint) KELM_DEFINE_RELAY_##carriesPoint(kind)
#define KELM_DEFINE_RELAY_false(kind) \
    void IDirector::On##kind() { Relay(WindowEvent::Kind::kind, 0, nullptr); }
#define KELM_DEFINE_RELAY_true(kind)                                             \
    void IDirector::On##kind(std::uint32_t flags, const CursorPoint* point) { \
        Relay(WindowEvent::Kind::kind, flags, point);                            \
    }
KELM_WINDOW_EVENTS(KELM_DEFINE_RELAY)
#undef KELM_DEFINE_RELAY_true
#undef KELM_DEFINE_RELAY_false
#undef KELM_DEFINE_RELAY

void IProducer::SetFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    children.ForEach([fullScreen](IDirector* d) {
        d->children.ForEach([fullScreen](IManager* m) { m->OnFullScreen(fullScreen); });
    });
}

}  // namespace kelmiapp
