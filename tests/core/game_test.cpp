// The game template: the tree it builds, actors and their pending lists, and
// the order of construction and destruction.
#include <gtest/gtest.h>

#include <functional>

#include "kelmgame.h"
#include "recording.h"

using kelmgame::IActor;
using kelmtest::EventLog;
using kelmtest::RecordingActor;
using kelmtest::RecordingManager;
using Log = std::vector<std::string>;

namespace {

EventLog& TheLog() { return kelmtest::SharedLog(); }

template <const char* Name>
using NamedManager = kelmtest::SharedRecordingManager<Name>;

struct TestApplication : kelmtest::RecordingProducer {
    void Initialize() override { TheLog().Record("app", "Initialize"); }
    void Terminate() override { TheLog().Record("app", "Terminate"); }
    ~TestApplication() override { TheLog().Record("app", "~"); }
};

struct TestDirector : kelmtest::FakeDirector {
    void Initialize() override {
        TheLog().Record("director", "Initialize");
        FakeDirector::Initialize();
    }
    void Terminate() override {
        TheLog().Record("director", "Terminate");
        FakeDirector::Terminate();
    }
    ~TestDirector() override { TheLog().Record("director", "~"); }
};

constexpr char kDisplay[] = "display", kInput[] = "input", kSound[] = "sound", kMusic[] = "music";

using BaseGame = kelmgame::Game<TestApplication, TestDirector, NamedManager<kDisplay>, NamedManager<kInput>,
                                NamedManager<kSound>, NamedManager<kMusic>>;

class TestGame : public BaseGame {
public:
    void Initialize() override {
        TheLog().Record("game", "Initialize");
        if (onInitialize) onInitialize(*this);
    }
    void Update(kelmiapp::IDirector* d) override {
        TheLog().Record("game", "Update");
        BaseGame::Update(d);
    }
    std::function<void(TestGame&)> onInitialize;
};

// An actor that records into the shared log and can act in its hooks.
RecordingActor* NewActor(const char* name) { return new RecordingActor(TheLog(), name); }

// Names of the managers in the director's list, in order.
Log ListOrder(kelmiapp::IDirector* d) {
    Log names;
    d->children.ForEach([&](kelmiapp::IManager* m) {
        if (auto* r = dynamic_cast<RecordingManager*>(m)) names.push_back(r->name());
        else if (auto* a = dynamic_cast<RecordingActor*>(m)) names.push_back(a->name());
        else names.push_back("game");
    });
    return names;
}

class GameTest : public testing::Test {
protected:
    void SetUp() override { TheLog().Clear(); }
    void TearDown() override { TheLog().Clear(); }
    // Starts the tree as the producer's Run would, and takes one step at 0 ms.
    static void StartAndStep(TestGame& game) {
        game.GetApplication()->Startup();
        game.GetDirector()->Step();
    }
};

}  // namespace

TEST_F(GameTest, ConstructionLinksTheFrameworkInOrderWithoutStartingIt) {
    TestGame game;
    EXPECT_EQ(ListOrder(game.GetDirector()), (Log{"display", "input", "sound", "music", "game"}));
    EXPECT_EQ(game.GetDirector()->producer, game.GetApplication());
    EXPECT_EQ(game.director, game.GetDirector());
    EXPECT_TRUE(TheLog().entries.empty());
    // Plain managers are not display, input, sound or music managers.
    EXPECT_EQ(game.GetDisplayManager(), nullptr);
}

TEST_F(GameTest, ActorAddedDuringGameInitializeIsAttachedByTheFirstUpdate) {
    TestGame game;
    game.GetDirector()->maxCatchUp = 4;
    RecordingActor* actor = NewActor("A");
    game.onInitialize = [actor](TestGame& g) {
        g.AddActor(actor);
        EXPECT_TRUE(actor->initialized);
        EXPECT_EQ(actor->director, nullptr);
    };
    StartAndStep(game);
    EXPECT_EQ(ListOrder(game.GetDirector()), (Log{"display", "input", "sound", "music", "game", "A"}));
    // Both updates of the first step and its draw.
    EXPECT_EQ(TheLog().Matching("A.").size(), 4u);
    EXPECT_EQ(TheLog().Matching("A.Update").size(), 2u);
    EXPECT_EQ(TheLog().Matching("A.Draw").size(), 1u);
    EXPECT_EQ(game.actors.count(actor), 1u);
}

TEST_F(GameTest, ActorCreatedInAnotherActorsInitializeStartsAtOnceAndFollowsItsCreator) {
    TestGame game;
    RecordingActor* creator = NewActor("Creator");
    RecordingActor* created = NewActor("Created");
    creator->hook = [&](const std::string& op) {
        if (op == "Initialize") {
            game.AddActor(created);
            TheLog().Record("Creator", "after AddActor");
        }
    };
    game.onInitialize = [&](TestGame& g) { g.AddActor(creator); };
    StartAndStep(game);
    EXPECT_EQ(TheLog().Matching("C"),
              (Log{"Creator.Initialize", "Created.Initialize", "Creator.after AddActor", "Creator.Update",
                   "Created.Update", "Creator.Draw", "Created.Draw"}));
    EXPECT_EQ(ListOrder(game.GetDirector()).back(), "Created");
}

TEST_F(GameTest, ActorAddedFromAnUpdateIsAttachedOneFrameLater) {
    TestGame game;
    RecordingActor* first = NewActor("First");
    RecordingActor* later = NewActor("Later");
    first->hook = [&](const std::string& op) {
        if (op == "Update" && !later->initialized) game.AddActor(later);
    };
    game.onInitialize = [&](TestGame& g) { g.AddActor(first); };
    StartAndStep(game);  // maxCatchUp 0: one update
    EXPECT_TRUE(later->initialized);
    EXPECT_EQ(later->director, nullptr);
    EXPECT_TRUE(TheLog().Matching("Later.Update").empty());

    auto* d = game.GetDirector();
    static_cast<TestDirector*>(d)->clock = 17;
    d->Step();
    EXPECT_EQ(TheLog().Matching("Later.Update").size(), 1u);
    EXPECT_EQ(later->director, d);
}

TEST_F(GameTest, ActorAddedTwiceIsStartedOnceListedTwiceAndDeletedOnce) {
    {
        TestGame game;
        RecordingActor* actor = NewActor("A");
        game.onInitialize = [actor](TestGame& g) {
            g.AddActor(actor);
            g.AddActor(actor);
        };
        StartAndStep(game);
        EXPECT_EQ(TheLog().Matching("A.Initialize").size(), 1u);
        EXPECT_EQ(game.GetDirector()->children.Count(actor), 2u);
        EXPECT_EQ(TheLog().Matching("A.Update").size(), 2u);
        EXPECT_EQ(game.actors.size(), 1u);
        game.GetApplication()->Shutdown();
        TheLog().Clear();
    }
    EXPECT_EQ(TheLog().Matching("A.~").size(), 1u);
}

TEST_F(GameTest, NormalRunShutsDownInOrderThenDestructionOnlyDeletes) {
    {
        TestGame game;
        game.onInitialize = [](TestGame& g) { g.AddActor(NewActor("A")); };
        StartAndStep(game);
        TheLog().Clear();
        game.GetApplication()->Shutdown();
        EXPECT_EQ(TheLog().Matching(""), (Log{"display.Terminate", "input.Terminate", "sound.Terminate",
                                              "music.Terminate", "A.Terminate", "director.Terminate",
                                              "app.Terminate"}));
        TheLog().Clear();
    }
    EXPECT_EQ(TheLog().entries, (Log{"display.~", "input.~", "sound.~", "music.~", "director.~", "app.~", "A.~"}));
}

TEST_F(GameTest, DestroyingAGameThatNeverRanCallsNoFrameworkHooks) {
    {
        TestGame game;
        RecordingActor* queued = NewActor("Q");
        game.AddActor(queued);
        game.AddActor(queued);  // queued twice, never attached
        TheLog().Clear();
    }
    // The queued actor was started by AddActor, so it is shut down, and it
    // is deleted once although it was queued twice.
    EXPECT_EQ(TheLog().entries, (Log{"display.~", "input.~", "sound.~", "music.~", "director.~", "app.~",
                                     "Q.Terminate", "Q.~"}));
}

TEST_F(GameTest, RemovedActorIsDetachedShutDownAndDeletedAtTheNextUpdate) {
    TestGame game;
    RecordingActor* keep = NewActor("Keep");
    RecordingActor* gone = NewActor("Gone");
    game.onInitialize = [&](TestGame& g) {
        g.AddActor(keep);
        g.AddActor(gone);
    };
    StartAndStep(game);
    game.RemoveActor(gone);
    game.RemoveActor(gone);  // already queued: ignored
    game.AddActor(gone);     // queued again after it was attached: dropped with it
    TheLog().Clear();
    auto* d = static_cast<TestDirector*>(game.GetDirector());
    d->clock = 17;
    d->Step();
    EXPECT_EQ(TheLog().Matching("Gone"), (Log{"Gone.Terminate", "Gone.~"}));
    EXPECT_EQ(TheLog().Matching("Keep.Update").size(), 1u);
    EXPECT_EQ(ListOrder(d), (Log{"display", "input", "sound", "music", "game", "Keep"}));
    EXPECT_EQ(game.actors.size(), 1u);
    EXPECT_TRUE(game.pendingAdditions.empty());

    RecordingActor stranger(TheLog(), "Stranger");
    game.RemoveActor(&stranger);  // not the game's: ignored
    EXPECT_TRUE(game.pendingRemovals.empty());
}
