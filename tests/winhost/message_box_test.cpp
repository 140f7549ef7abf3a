// The system's code page 932 texts in message boxes: through MessageBoxW,
// and through MessageBoxA as they are when they cannot be converted.
#include <gtest/gtest.h>

#include "kelm_testing.h"
#include "message_box.h"

namespace kt = kelm::testing;

namespace {

TEST(MessageBox932, ShowsTheTextsThroughTheWideEntry) {
    struct Case {
        const char* what;
        int failedConversions;
        const char* entry;
    } cases[] = {{"converted", 0, "MessageBoxW"}, {"not converted", 1, "MessageBoxA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ResetDesktop();
        kt::EnableTrace();
        if (c.failedConversions) kt::FailNext("MultiByteToWideChar", c.failedConversions, 0);
        EXPECT_EQ(kelmwapp::MessageBox932(nullptr, "event.lsc:2: 閉じ括弧がありません", "Lumo エラー", MB_OK), IDOK);
        EXPECT_EQ(kt::Trace("MessageBoxA").size() + kt::Trace("MessageBoxW").size(), 1u) << kt::TraceText();
        EXPECT_EQ(kt::Trace(c.entry).size(), 1u) << kt::TraceText();
        const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Lumo エラー");
        EXPECT_EQ(boxes[0].text, "event.lsc:2: 閉じ括弧がありません");
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    kt::ResetDesktop();
}

}  // namespace
