// The lumo tool's prompt on a terminal, as a script author uses it: values
// printed with write, errors at "repl:LINE", Ctrl-C stopping the running
// expression (or the line being typed) without ending the session, history.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The tool on the terminal side of a pseudo-terminal, with a home of its own
// for the history file.
class Terminal {
 public:
  explicit Terminal(const std::string &home) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "vt100", 1);
      execl(LUMO_TOOL, LUMO_TOOL, static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  void type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Keys that the line editor must read itself (Ctrl-D, the arrows): typed
  // once the next prompt is up and the terminal is the editor's, not while
  // the line before is still being evaluated.
  void typeAtPrompt(const std::string &keys) {
    ASSERT_TRUE(waitFor("lumo> ")) << transcript();
    usleep(50000);
    type(keys);
  }
  // Reads until text has appeared after what earlier waits consumed; false
  // after five seconds without it.
  bool waitFor(const std::string &text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      size_t at = seen_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }
  // The exit status once the tool has ended, -1 if it has not within 5 s.
  int status() {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < 500; ++i) {
      int st = 0;
      char buf[4096];
      ssize_t n;
      while ((n = read(master_, buf, sizeof buf)) > 0) seen_.append(buf, static_cast<size_t>(n));
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(10000);
    }
    return -1;
  }
  const std::string &transcript() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string seen_;
  size_t consumed_ = 0;
};

class ReplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("lumo_repl_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(ReplTest, ValuesAreWrittenAndErrorsNamedByTheirLine) {
  Terminal t(home_.string());
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("lumo> ")) << t.transcript();
  t.type("(define (sq x) (* x x))\r(sq 12) \"text\"\r");
  EXPECT_TRUE(t.waitFor("144")) << t.transcript();
  EXPECT_TRUE(t.waitFor("\"text\"")) << t.transcript();
  t.type("(list 1\r  (car '()))\r");
  EXPECT_TRUE(t.waitFor("repl:4: car: not a pair: ()")) << t.transcript();
  // Output that leaves its line open does not push the prompt aside.
  t.type("(display \"open\")\r");
  EXPECT_TRUE(t.waitFor("open\r\nlumo> ")) << t.transcript();
  t.type("(exit 3)\r");
  EXPECT_EQ(t.status(), 3) << t.transcript();
}

TEST_F(ReplTest, CtrlCStopsTheRunningExpressionOrDropsTheLineAndTheSessionGoesOn) {
  Terminal t(home_.string());
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("lumo> ")) << t.transcript();
  t.type("(define n 41)\r(let loop () (loop))\r");
  usleep(200000);
  t.type("\x03");
  EXPECT_TRUE(t.waitFor("repl:2: interrupted")) << t.transcript();
  ASSERT_TRUE(t.waitFor("lumo> ")) << t.transcript();
  // Typed but not finished: Ctrl-C drops it.
  t.type("(car ");
  usleep(100000);
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("lumo> ")) << t.transcript();
  t.type("(+ n 1)\r");
  EXPECT_TRUE(t.waitFor("42")) << t.transcript();
  t.typeAtPrompt("\x04");
  EXPECT_EQ(t.status(), 0) << t.transcript();
  EXPECT_EQ(t.transcript().find("car:"), std::string::npos) << t.transcript();
}

#ifdef LUMO_HAVE_LIBEDIT
TEST_F(ReplTest, LinesAreEditedAndRecalledFromTheHistory) {
  {
    Terminal t(home_.string());
    ASSERT_TRUE(t.waitFor("lumo> ")) << t.transcript();
    // Backspace over a typo, then a line recalled with the up arrow.
    t.type("(* 6 8\x7f" "7)\r");
    EXPECT_TRUE(t.waitFor("42")) << t.transcript();
    t.typeAtPrompt("\x1b[A\r");
    EXPECT_TRUE(t.waitFor("42")) << t.transcript();
    t.typeAtPrompt("\x04");
    EXPECT_EQ(t.status(), 0) << t.transcript();
  }
  // The history outlives the session.
  Terminal t(home_.string());
  t.typeAtPrompt("\x1b[A\r");
  EXPECT_TRUE(t.waitFor("42")) << t.transcript();
  t.typeAtPrompt("\x04");
  EXPECT_EQ(t.status(), 0) << t.transcript();
}
#endif

}  // namespace
