// How the console cuts what is typed into data: each whole one is evaluated
// at once, one left open waits for more lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmiscr.h"

namespace {

TEST(SplitData, WholeDataAreCutWhereTheyEndAndAnOpenOneWaits) {
    struct Case {
        const char* text;
        std::vector<std::string> data;
        const char* open;  // what waits for more, "" for nothing
    } cases[] = {
        {"(+ 1 2) x \"s\"\n", {"(+ 1 2)", "x", "\"s\""}, ""},
        {"'(a b) `(c ,d ,@e) #(1 2)", {"'(a b)", "`(c ,d ,@e)", "#(1 2)"}, ""},
        {"(list \")(\" #\\( #\\) ; )\n 1)", {"(list \")(\" #\\( #\\) ; )\n 1)"}, ""},
        {"#| (\n |# 7 #| |#", {"7"}, ""},
        {"(f) (g\n  (h", {"(f)"}, "(g\n  (h"},
        {"1 \"open\n", {"1"}, "\"open\n"},
        {"2 #| open", {"2"}, "#| open"},
        {"#;(skip) 3 #u8(1 2)", {"#;(skip)", "3", "#u8(1 2)"}, ""},
        {")", {")"}, ""},
        {"  ; nothing\n", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        std::size_t open;
        const std::string text = c.text;
        const bool complete = kelmiscr::SplitData(text, &spans, &open);
        std::vector<std::string> data;
        for (const auto& span : spans) data.push_back(text.substr(span.first, span.second - span.first));
        EXPECT_EQ(data, c.data) << "text [" << c.text << "]";
        EXPECT_EQ(text.substr(open), c.open) << "text [" << c.text << "]";
        EXPECT_EQ(complete, std::string(c.open).empty()) << "text [" << c.text << "]";
    }
}

}  // namespace
