// Scripts tested without the game: one Lumo context with atsys.lsc and the
// game's event.lsc, and a client-walk that only notes where it was sent.
// Each arrival is played by calling continue-event, as the game does.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "lumo.h"

namespace {

using Walks = std::vector<std::pair<int, int>>;

LUValue LUCALL NoteWalk(void* user, LUContext context, LUValue arguments) {
    const int x = LUGetInteger(context, LUListRef(context, arguments, 0));
    const int y = LUGetInteger(context, LUListRef(context, arguments, 1));
    static_cast<Walks*>(user)->emplace_back(x, y);
    return LUMakeBoolean(context, 0);
}

}  // namespace

TEST(GuideEvent, WalksRoundTheSquareOneArrivalAtATimeThenEnds) {
    const LUContext context = LUCreateContext();
    Walks walks;
    const LUValue name = LUReadFromString(context, "client-walk");
    LUDefine(context, name, LUMakeCallBackPrimitive(context, NoteWalk, &walks));
    LULoad(context, ATSYS_LSC);
    LULoad(context, EVENT_LSC);
    const LUValue no = LUMakeBoolean(context, 0);

    LUValue rest = LUEval(context, LUReadFromString(context, "(run-event event)"));
    EXPECT_EQ(walks, (Walks{{100, 100}})) << "the event waits at its first walk";
    const LUValue resume = LUEval(context, LUReadFromString(context, "continue-event"));
    int arrivals = 0;
    while (!LUEq(context, rest, no) && arrivals < 10) {
        rest = LUApply2(context, resume, rest, no);
        ++arrivals;
    }
    EXPECT_EQ(arrivals, 4) << "four arrivals end the event";
    EXPECT_EQ(walks, (Walks{{100, 100}, {300, 100}, {300, 300}, {100, 300}}));
    LUDestroyContext(context);
}
