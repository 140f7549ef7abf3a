// The manager tree: start-up and shut-down cascades, linking, destruction.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "kelmiapp.h"
#include "recording.h"

using kelmiapp::IDirector;
using kelmtest::EventLog;
using kelmtest::FakeDirector;
using kelmtest::RecordingDataSource;
using kelmtest::RecordingManager;
using kelmtest::RecordingProducer;
using Log = std::vector<std::string>;

namespace {

class LoggedProducer : public RecordingProducer {
public:
    explicit LoggedProducer(EventLog& log) : log_(log) {}
    void Initialize() override { log_.Record("P", "Initialize"); }
    void Terminate() override { log_.Record("P", "Terminate"); }

private:
    EventLog& log_;
};

class LoggedDirector : public FakeDirector {
public:
    LoggedDirector(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Initialize() override {
        log_.Record(name_, "Initialize");
        FakeDirector::Initialize();
    }
    void Terminate() override {
        log_.Record(name_, "Terminate");
        FakeDirector::Terminate();
    }

private:
    EventLog& log_;
    std::string name_;
};

// P ─ D1 ─ M1 ─ S1, S2
//   │    └ M2 ─ S3
//   └ D2 ─ M3
struct Tree {
    EventLog log;
    LoggedProducer p{log};
    LoggedDirector d1{log, "D1"}, d2{log, "D2"};
    RecordingManager m1{log, "M1"}, m2{log, "M2"}, m3{log, "M3"};
    RecordingDataSource s1{log, "S1"}, s2{log, "S2"}, s3{log, "S3"};

    Tree() {
        p.Add(&d1);
        p.Add(&d2);
        d1.Add(&m1);
        d1.Add(&m2);
        d2.Add(&m3);
        m1.Add(&s1);
        m1.Add(&s2);
        m2.Add(&s3);
        log.Clear();
    }
    // Members are destroyed children first, so nothing dangles on the way out.
    ~Tree() { log.Clear(); }
};

}  // namespace

TEST(ManagerTree, StartupRunsParentsFirstAndShutdownChildrenFirstFrontToBack) {
    Tree t;
    t.p.Startup();
    EXPECT_EQ(t.log.entries, (Log{"P.Initialize", "D1.Initialize", "M1.Initialize", "S1.Initialize", "S2.Initialize",
                                  "M2.Initialize", "S3.Initialize", "D2.Initialize", "M3.Initialize"}));
    EXPECT_TRUE(t.p.initialized && t.d2.initialized && t.m3.initialized && t.s3.initialized);
    EXPECT_FALSE(t.p.initializing || t.m1.initializing || t.s1.initializing);

    t.log.Clear();
    t.p.Shutdown();
    EXPECT_EQ(t.log.entries, (Log{"S1.Terminate", "S2.Terminate", "M1.Terminate", "S3.Terminate", "M2.Terminate",
                                  "D1.Terminate", "M3.Terminate", "D2.Terminate", "P.Terminate"}));
    EXPECT_FALSE(t.p.initialized || t.d1.initialized || t.m2.initialized || t.s1.initialized);

    // A stopped tree starts again.
    t.log.Clear();
    t.p.Startup();
    EXPECT_EQ(t.log.entries.size(), 9u);
}

TEST(ManagerTree, ThrowingInitializeLeavesTheNodeStartingAndLaterSiblingsUnstarted) {
    Tree t;
    t.m2.hook = [](const std::string& op) {
        if (op == "Initialize") throw std::runtime_error("M2 failed");
    };
    EXPECT_THROW(t.p.Startup(), std::runtime_error);
    EXPECT_EQ(t.log.entries, (Log{"P.Initialize", "D1.Initialize", "M1.Initialize", "S1.Initialize", "S2.Initialize",
                                  "M2.Initialize"}));
    // The thrower and every node whose start-up was in progress stay starting.
    EXPECT_TRUE(t.m2.initializing && t.d1.initializing && t.p.initializing);
    EXPECT_FALSE(t.d1.initialized || t.p.initialized || t.m2.initialized);
    EXPECT_TRUE(t.m1.initialized);
    EXPECT_FALSE(t.s3.initialized || t.s3.initializing || t.d2.initializing || t.m3.initializing);

    // Neither startable again nor shut down: the cascade skips them.
    t.log.Clear();
    t.p.Startup();
    t.p.Shutdown();
    t.d1.Shutdown();
    EXPECT_TRUE(t.log.entries.empty());
}

TEST(ManagerTree, ThrowingTerminateLeavesTerminatingSetUpTheTree) {
    Tree t;
    t.p.Startup();
    t.m1.hook = [](const std::string& op) {
        if (op == "Terminate") throw std::runtime_error("M1 failed");
    };
    t.log.Clear();
    EXPECT_THROW(t.p.Shutdown(), std::runtime_error);
    EXPECT_EQ(t.log.entries, (Log{"S1.Terminate", "S2.Terminate", "M1.Terminate"}));
    EXPECT_TRUE(t.m1.terminating && t.d1.terminating && t.p.terminating);
    EXPECT_TRUE(t.m2.initialized);
}

namespace {

// One manager M with a data source S, under director D.
struct Pair {
    EventLog log;
    FakeDirector d;
    RecordingManager m{log, "M"};
    RecordingDataSource s{log, "S"};
    Pair() { m.Add(&s); }
};

struct LinkCase {
    const char* name;
    std::function<void(Pair&)> act;
    Log expectedLog;
    std::size_t expectedEntries;
    bool expectedLinked;
    bool expectedRunning;
};

}  // namespace

class Linking : public testing::TestWithParam<LinkCase> {};

TEST_P(Linking, StartsAndStopsChildrenAsTheParentRuns) {
    const LinkCase& c = GetParam();
    Pair pair;
    c.act(pair);
    EXPECT_EQ(pair.log.entries, c.expectedLog);
    EXPECT_EQ(pair.d.children.Count(&pair.m), c.expectedEntries);
    EXPECT_EQ(pair.m.director == &pair.d, c.expectedLinked);
    EXPECT_EQ(pair.m.initialized, c.expectedRunning);
}

INSTANTIATE_TEST_SUITE_P(
    ManagerTree, Linking,
    testing::Values(
        LinkCase{"AddToRunningParentStartsChildThenItsDataSources",
                 [](Pair& p) {
                     p.d.Startup();
                     p.d.Add(&p.m);
                 },
                 {"M.Initialize", "S.Initialize"}, 1, true, true},
        LinkCase{"AddToStoppedParentOnlyLinks", [](Pair& p) { p.d.Add(&p.m); }, {}, 1, true, false},
        LinkCase{"StoppedParentStartsLinkedChildLater",
                 [](Pair& p) {
                     p.d.Add(&p.m);
                     p.d.Startup();
                 },
                 {"M.Initialize", "S.Initialize"}, 1, true, true},
        LinkCase{"AddOfRunningChildDoesNotInitializeAgain",
                 [](Pair& p) {
                     p.m.Startup();
                     p.d.Startup();
                     p.log.Clear();
                     p.d.Add(&p.m);
                 },
                 {}, 1, true, true},
        LinkCase{"AddTwiceGivesTwoEntriesAndOneStart",
                 [](Pair& p) {
                     p.d.Startup();
                     p.d.Add(&p.m);
                     p.d.Add(&p.m);
                 },
                 {"M.Initialize", "S.Initialize"}, 2, true, true},
        LinkCase{"RemoveErasesEveryEntryAndStopsChildOnce",
                 [](Pair& p) {
                     p.d.Startup();
                     p.d.Add(&p.m);
                     p.d.Add(&p.m);
                     p.log.Clear();
                     p.d.Remove(&p.m);
                 },
                 {"S.Terminate", "M.Terminate"}, 0, false, false},
        LinkCase{"RemoveFromStoppedParentOnlyUnlinks",
                 [](Pair& p) {
                     p.d.Add(&p.m);
                     p.m.Startup();
                     p.log.Clear();
                     p.d.Remove(&p.m);
                 },
                 {}, 0, false, true},
        LinkCase{"StartupOfRunningAndShutdownOfStoppedDoNothing",
                 [](Pair& p) {
                     p.m.Shutdown();
                     p.m.Startup();
                     p.log.Clear();
                     p.m.Startup();
                 },
                 {}, 0, false, true}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(ManagerTree, DeletingRunningParentStopsAndUnlinksItsChildren) {
    EventLog log;
    RecordingManager m1{log, "M1"}, m2{log, "M2"};
    RecordingDataSource s{log, "S"};
    m1.Add(&s);
    {
        FakeDirector d;
        d.Add(&m1);
        d.Add(&m2);
        d.Startup();
        log.Clear();
    }
    // The children's full Terminate ran, since they are intact.
    EXPECT_EQ(log.entries, (Log{"S.Terminate", "M1.Terminate", "M2.Terminate"}));
    EXPECT_EQ(m1.director, nullptr);
    EXPECT_EQ(m2.director, nullptr);
    EXPECT_FALSE(m1.initialized || m2.initialized);
    EXPECT_EQ(s.owner, &m1);
    log.Clear();
}

TEST(ManagerTree, DeletingRunningChildUnlinksItWithoutItsDerivedTerminate) {
    EventLog log;
    FakeDirector d;
    RecordingManager other{log, "Other"};
    RecordingDataSource s{log, "S"};
    auto m = std::make_unique<RecordingManager>(log, "M");
    m->Add(&s);
    d.Add(m.get());
    d.Add(&other);
    d.Startup();
    log.Clear();

    m.reset();
    // Its data sources are intact and get their full Terminate; its own
    // level's Terminate is the base one.
    EXPECT_EQ(log.entries, (Log{"M.~", "S.Terminate"}));
    EXPECT_EQ(d.children.size(), 1u);
    EXPECT_EQ(s.owner, nullptr);
    EXPECT_FALSE(s.initialized);
    log.Clear();
}

TEST(ManagerTree, ManagerMayLeaveItsDirectorDuringItsOwnCall) {
    EventLog log;
    FakeDirector d;
    RecordingManager a{log, "A"}, b{log, "B"}, c{log, "C"};
    d.Add(&a);
    d.Add(&b);
    d.Add(&c);
    d.Startup();
    // B removes itself and C during the pass; the pass goes on safely.
    b.hook = [&](const std::string& op) {
        if (op == "OnActivate") {
            d.Remove(&b);
            d.Remove(&c);
        }
    };
    log.Clear();
    d.OnActivate();
    EXPECT_EQ(log.Matching("A.OnActivate").size() + log.Matching("B.OnActivate").size(), 2u);
    EXPECT_TRUE(log.Matching("C.OnActivate").empty());
    EXPECT_EQ(d.children.size(), 1u);
    log.Clear();
    d.OnActivate();
    EXPECT_EQ(log.entries, (Log{"A.OnActivate"}));
}
