// The command line both ways: the layer's main() joining argv into the one
// string WinMain gets, and the framework splitting that string by the
// system's rules; whatever argv holds comes back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "crt/command_line.h"

using kelm::platform::BuildCommandLine;
using kelmwapp::SplitCommandLine;
using Args = std::vector<std::string>;

namespace {

std::string Build(const Args& args) {
  std::vector<const char*> argv = {"program"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return BuildCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct SplitCase {
  const char* line;
  Args args;
};

TEST(CommandLine, SplitsByTheSystemsRules) {
  const SplitCase cases[] = {
    {"", {}},
    {" \t ", {}},
    {"My Song.mid", {"My", "Song.mid"}},
    {"\"My Song.mid\" --for 3", {"My Song.mid", "--for", "3"}},
    {"  a\tb  ", {"a", "b"}},
    {"ab\"c d\"e", {"abc de"}},
    {"\"open to the end", {"open to the end"}},
    {"\"\"", {""}},
    {"\"\" x", {"", "x"}},
    {R"(a\\b\c)", {R"(a\\b\c)"}},                // backslashes before no quote are themselves
    {R"(a\"b)", {R"(a"b)"}},                     // an odd run escapes the quote
    {R"(a\\\"b)", {R"(a\"b)"}},
    {R"(a\\"b c")", {R"(a\b c)"}},               // an even run halves and the quote groups
    {R"("C:\Program Files\\" x)", {R"(C:\Program Files\)", "x"}},
    {R"("a""b c")", {R"(a"b)", "c"}},            // two quotes in a group: one, and the group ends
    {R"(\\server\share "x y"z)", {R"(\\server\share)", "x yz"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << "line [" << c.line << "]";
  EXPECT_EQ(SplitCommandLine(nullptr), Args{});
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  const std::pair<Args, std::string> cases[] = {
    {{}, ""},
    {{"tune.mid", "hit.wav"}, "tune.mid hit.wav"},
    {{"My Song.mid"}, "\"My Song.mid\""},
    {{""}, "\"\""},
    {{R"(a"b)"}, R"("a\"b")"},
    {{R"(dir\)"}, R"(dir\)"},
    {{R"(a dir\)"}, R"("a dir\\")"},
    {{R"(a\"b)"}, R"("a\\\"b")"},
    {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& [args, line] : cases) EXPECT_EQ(Build(args), line);
}

TEST(CommandLine, EveryShortArgumentComesBackWhole) {
  // Every string of up to four characters from the ones that matter, alone
  // and between two others.
  const std::string alphabet = "a \t\"\\";
  std::vector<std::string> all = {""};
  for (std::size_t begin = 0, length = 0; length < 4; ++length) {
    std::size_t end = all.size();
    for (std::size_t i = begin; i < end; ++i)
      for (char c : alphabet) all.push_back(all[i] + c);
    begin = end;
  }
  int failures = 0;
  for (const std::string& s : all) {
    for (const Args& args : {Args{s}, Args{"x", s, "y\\"}}) {
      Args back = SplitCommandLine(Build(args).c_str());
      if (back != args && ++failures <= 5) ADD_FAILURE() << "[" << s << "] became [" << Build(args) << "]";
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

TEST(CommandLine, ProgramArgumentsLeaveTheProgramsNameOut) {
  const SplitCase cases[] = {
      {"\"C:\\Program Files\\KELM\\Ambleton.exe\" --console \"My Song.mid\"", {"--console", "My Song.mid"}},
      {"C:\\KELM\\Ambleton.exe", {}},
      {"Ambleton\t--record\tplay.rec", {"--record", "play.rec"}},
      {"", {}},
  };
  for (const SplitCase& c : cases) {
    kelm::platform::SetProgramCommandLine(c.line);
    EXPECT_EQ(kelmwapp::ProgramArguments(), c.args) << "line [" << c.line << "]";
  }
  kelm::platform::SetProgramCommandLine("Ambleton --console");
  EXPECT_TRUE(kelmwapp::HasProgramOption("--console"));
  EXPECT_FALSE(kelmwapp::HasProgramOption("--record"));
  kelm::platform::SetProgramCommandLine("");
}
