// The event protocol as the demo's script runner drives it: events written
// with call/cc in the scripts suspend inside one LUEval and are resumed by
// later LUApply2 calls, across separate calls into the library.
#include <utility>

#include "lumo_fixture.h"

namespace {

class EventTest : public LumoTest {
 protected:
  struct Host {
    LUContext ctx;
    std::vector<std::pair<int, int>> walks;
  };

  // Element k of a list, the way the runner takes its arguments apart.
  static LUValue element(LUContext c, LUValue l, int k) {
    if (LUIsPair(c, l)) {
      for (int i = 0; i < k; ++i) {
        l = LUGetCdr(c, l);
        if (!LUIsPair(c, l)) break;
      }
    }
    return LUGetCar(c, l);
  }
  static LUValue LUCALL clientWalk(void *user, LUContext c, LUValue args) {
    auto *host = static_cast<Host *>(user);
    int y = LUGetInteger(c, element(c, args, 1));
    int x = LUGetInteger(c, element(c, args, 0));
    host->walks.push_back({x, y});
    return LUMakeBoolean(c, 0);
  }

  void SetUp() override {
    LumoTest::SetUp();
    host.ctx = ctx;
    LULoad(ctx, LUMO_SCRIPTS "/atsys.lsc");
    LULoad(ctx, LUMO_SCRIPTS "/event.lsc");
    LUDefine(ctx, read("client-walk"), LUMakeCallBackPrimitive(ctx, clientWalk, &host));
    ASSERT_TRUE(errors().empty()) << errorText();
  }

  LUValue runEvent() { return LUEval(ctx, read("(run-event event)")); }
  LUValue continueEvent(LUValue k) { return LUApply2(ctx, LUEval(ctx, read("continue-event")), k, falseValue()); }

  Host host{};
};

TEST_F(EventTest, AnEventSuspendsTwiceAndEndsWithFalse) {
  LUValue first = runEvent();
  EXPECT_FALSE(isFalse(first));
  EXPECT_EQ(host.walks, (std::vector<std::pair<int, int>>{{320, 240}}));

  LUValue second = continueEvent(first);
  EXPECT_FALSE(isFalse(second));
  EXPECT_EQ(host.walks, (std::vector<std::pair<int, int>>{{320, 240}, {100, 100}}));

  EXPECT_TRUE(isFalse(continueEvent(second)));
  EXPECT_EQ(host.walks.size(), 2u);
  EXPECT_EQ(run("finished"), "1");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(EventTest, TheProtocolHoldsWhenEveryAllocationCollects) {
  lumo::testing::setGcStress(ctx, true);
  LUValue first = runEvent();
  LUValue again = continueEvent(first);
  EXPECT_TRUE(isFalse(continueEvent(continueEvent(first))));
  EXPECT_TRUE(isFalse(continueEvent(again)));
  EXPECT_EQ(host.walks.size(), 3u);
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(EventTest, AContinuationCanBeResumedAgain) {
  LUValue first = runEvent();
  LUValue a = continueEvent(first);
  LUValue b = continueEvent(first);  // the same point of the event, once more
  EXPECT_FALSE(isFalse(a));
  EXPECT_FALSE(isFalse(b));
  EXPECT_EQ(host.walks, (std::vector<std::pair<int, int>>{{320, 240}, {100, 100}, {100, 100}}));
  EXPECT_TRUE(isFalse(continueEvent(a)));
  EXPECT_TRUE(isFalse(continueEvent(b)));
  EXPECT_EQ(run("finished"), "2");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(EventTest, ANewEventReplacesAWaitingOne) {
  LUValue old = runEvent();
  LUValue fresh = runEvent();
  EXPECT_FALSE(isFalse(old));
  EXPECT_TRUE(isFalse(continueEvent(continueEvent(fresh))));
  EXPECT_EQ(host.walks.size(), 3u);
  EXPECT_EQ(run("finished"), "1");
}

TEST_F(EventTest, ContinuationsSurviveCollectionsBetweenCalls) {
  LUValue k = runEvent();
  eval("(let loop ((i 0)) (if (< i 300000) (begin (make-vector 10) (loop (+ i 1)))))");
  lumo::testing::collect(ctx);
  EXPECT_GT(lumo::testing::heapStats(ctx).collections, 1u);
  EXPECT_TRUE(isFalse(continueEvent(continueEvent(k))));
  EXPECT_EQ(host.walks.size(), 2u);
}

TEST_F(EventTest, WrongArgumentsToTheHostPrimitiveAreReportedOnceAndEndTheEvent) {
  eval("(define (bad-event) (client-walk 5))");
  LUValue r = LUEval(ctx, read("(run-event bad-event)"));
  EXPECT_TRUE(isFalse(r));
  // y is the car of () (the list is too short); the error about x that
  // follows from it is not shown again.
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: client-walk: LUGetCar: not a pair: ()");
  errors().clear();
  EXPECT_FALSE(isFalse(runEvent()));
  EXPECT_TRUE(errors().empty()) << errorText();
}

// An event inside dynamic-wind leaves its extent at every walk (the runner's
// call returns) and enters it again when a later call resumes it; an error
// inside is caught by the event's own guard, also after a resumption.
TEST_F(EventTest, DynamicWindExtentsAreLeftAndEnteredAcrossTheRunnersCalls) {
  for (bool stress : {false, true}) {
    lumo::testing::setGcStress(ctx, stress);
    eval("(define trace '())");
    eval("(define (wound-event)"
         "  (dynamic-wind (lambda () (set! trace (cons 'in trace)))"
         "                (lambda () (walk 1 1) (guard (e (#t (set! trace (cons 'caught trace)))) (walk 2 2) (car 0)))"
         "                (lambda () (set! trace (cons 'out trace)))))");
    LUValue first = LUEval(ctx, read("(run-event wound-event)"));
    EXPECT_EQ(run("(reverse trace)"), "(in out)");
    LUValue second = continueEvent(first);
    EXPECT_EQ(run("(reverse trace)"), "(in out in out)");
    EXPECT_TRUE(isFalse(continueEvent(second)));
    EXPECT_EQ(run("(reverse trace)"), "(in out in out in caught out)");
    // the first walk's continuation once more: the extent is entered again
    EXPECT_FALSE(isFalse(continueEvent(first)));
    EXPECT_EQ(run("(reverse trace)"), "(in out in out in caught out in out)");
    EXPECT_TRUE(errors().empty()) << errorText();
  }
}

TEST_F(EventTest, ManyEventsRunInBoundedMemoryWhenTheHostReleasesWhatItReplaces) {
  LUValue procedure = LUEval(ctx, read("continue-event"));
  size_t handlesBefore = lumo::testing::heapStats(ctx).handles;
  for (int i = 0; i < 20000; ++i) {
    LUValue expression = read("(run-event event)");
    LUValue k = LUEval(ctx, expression);
    LURelease(ctx, expression);
    while (!isFalse(k)) {
      LUValue next = LUApply2(ctx, procedure, k, falseValue());
      LURelease(ctx, k);
      k = next;
    }
  }
  auto stats = lumo::testing::heapStats(ctx);
  EXPECT_EQ(run("finished"), "20000");
  EXPECT_EQ(stats.handles, handlesBefore);
  EXPECT_LT(stats.spaceBytes, size_t(8) << 20);
  EXPECT_LE(stats.arenas, 256u);
  EXPECT_TRUE(errors().empty()) << errorText();
}

}  // namespace
