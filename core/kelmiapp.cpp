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
void IDirector::OnActivate() { children.ForEach([this](IManager* m) { m->OnActivate(this); }); }
void IDirector::OnDeactivate() { children.ForEach([this](IManager* m) { m->OnDeactivate(this); }); }
void IDirector::OnSetCursor() { children.ForEach([this](IManager* m) { m->OnSetCursor(this); }); }

void IDirector::OnLButtonDown(std::uint32_t flags, const CursorPoint* point) {
    children.ForEach([&](IManager* m) { m->OnLButtonDown(this, flags, point); });
}

void IDirector::OnLButtonUp(std::uint32_t flags, const CursorPoint* point) {
    children.ForEach([&](IManager* m) { m->OnLButtonUp(this, flags, point); });
}

void IDirector::OnMouseMove(std::uint32_t flags, const CursorPoint* point) {
    children.ForEach([&](IManager* m) { m->OnMouseMove(this, flags, point); });
}

void IDirector::OnKeyF4() { children.ForEach([](IManager* m) { m->OnKeyF4(); }); }
void IDirector::OnKeyF11() { children.ForEach([](IManager* m) { m->OnKeyF11(); }); }

void IProducer::SetFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    children.ForEach([fullScreen](IDirector* d) {
        d->children.ForEach([fullScreen](IManager* m) { m->OnFullScreen(fullScreen); });
    });
}

}  // namespace kelmiapp
