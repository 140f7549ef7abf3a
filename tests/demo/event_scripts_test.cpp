// The asset scripts run through the interpreter's C interface the way the
// script runner drives them: "(run-event event)" once, then continue-event
// with the kept value and false on every arrival, until false comes back.
#include <lumo.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Walk = std::pair<int, int>;
using Tour = std::vector<Walk>;

std::vector<std::string> errors;

int LUCALL RecordError(const char* message) {
    errors.emplace_back(message);
    return 0;
}

struct Recorder {
    Tour walks;
};

// As the runner reads them: the second argument first.
LUValue LUCALL RecordWalk(void* user, LUContext context, LUValue args) {
    const int y = LUGetInteger(context, LUGetCar(context, LUGetCdr(context, args)));
    const int x = LUGetInteger(context, LUGetCar(context, args));
    static_cast<Recorder*>(user)->walks.emplace_back(x, y);
    return LUMakeBoolean(context, 0);
}

class EventScripts : public testing::Test {
protected:
    void SetUp() override {
        errors.clear();
        LUSetErrorHandler(RecordError);
        context = LUCreateContext();
        ASSERT_NE(context, 0u);
        LULoad(context, KELM_ASSET_DIR "/atsys.lsc");
        LULoad(context, KELM_ASSET_DIR "/event.lsc");
        LUDefine(context, LUReadFromString(context, "client-walk"),
                 LUMakeCallBackPrimitive(context, RecordWalk, &recorder));
        falseValue = LUMakeBoolean(context, 0);
        ASSERT_TRUE(errors.empty()) << "loading the scripts reported: " << errors.front();
    }

    void TearDown() override {
        LUDestroyContext(context);
        LUSetErrorHandler(nullptr);
    }

    bool IsFalse(LUValue v) { return LUEq(context, falseValue, v) != 0; }

    LUValue RunEvent() { return LUEval(context, LUReadFromString(context, "(run-event event)")); }

    LUValue ContinueEvent(LUValue kept) {
        const LUValue procedure = LUEval(context, LUReadFromString(context, "continue-event"));
        return LUApply2(context, procedure, kept, falseValue);
    }

    // One click: the event's walks, each resumed once, up to the false that
    // ends it.
    Tour Click() {
        recorder.walks.clear();
        LUValue kept = RunEvent();
        for (std::size_t arrivals = 0; !IsFalse(kept); ++arrivals) {
            EXPECT_EQ(recorder.walks.size(), arrivals + 1) << "the event waits after each walk";
            if (arrivals > 100) {
                ADD_FAILURE() << "the event never ends";
                break;
            }
            kept = ContinueEvent(kept);
        }
        return recorder.walks;
    }

    Recorder recorder;
    LUContext context = 0;
    LUValue falseValue = 0;
};

TEST_F(EventScripts, AClickWalksItsTourInOrderAndEndsWithFalse) {
    const Tour first = Click();
    EXPECT_EQ(first, (Tour{{320, 240}, {100, 380}, {500, 60}, {560, 400}, {40, 40}}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EventScripts, ClicksTakeTheToursInTurnInsideTheField) {
    const Tour tours[] = {Click(), Click(), Click(), Click()};
    EXPECT_NE(tours[0], tours[1]);
    EXPECT_NE(tours[1], tours[2]);
    EXPECT_EQ(tours[3], tours[0]) << "after the last tour the first comes again";
    for (const Tour& tour : tours) {
        EXPECT_GT(tour.size(), 2u);
        for (const Walk& w : tour) {
            EXPECT_TRUE(0 <= w.first && w.first <= 592 && 0 <= w.second && w.second <= 432)
                << "(" << w.first << ", " << w.second << ") takes the picture out of the field";
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EventScripts, AClickDuringAnEventReplacesItAndAnEndedEventStaysEnded) {
    const LUValue abandoned = RunEvent();
    ASSERT_FALSE(IsFalse(abandoned)) << "an event waits after its first walk";
    const Tour replacing = Click();
    EXPECT_EQ(replacing.front(), Walk(20, 20)) << "the replacing click takes the next tour";

    recorder.walks.clear();
    EXPECT_TRUE(IsFalse(ContinueEvent(falseValue))) << "resuming an ended event gives false";
    EXPECT_TRUE(recorder.walks.empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
