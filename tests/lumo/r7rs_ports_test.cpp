// Ports as a script author uses them: string and bytevector ports, files,
// the current ports with parameterize, and where the standard output goes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>

#include "lumo_fixture.h"

namespace {

// One row of a table: a script, and the exact text it must give. In kValues that text is the
// written form of the result, as run returns it; in kErrors it is the one line the error handler
// receives. Both members point at string literals, so a row owns nothing.
struct Case {
  const char *expression;
  const char *printed;
};

// Two tests walk this table, one of them with a collection at every allocation, so a row must
// stand alone: each one binds its ports locally, defines nothing global and keeps the standard
// output empty. Results are in written form, so a string comes back with quotes and escapes. Many
// rows read from one port in several arguments of the same list call and so count on arguments
// being evaluated from left to right. In the read-bytevector! row, start 1 leaves room for three
// bytes in a bytevector of four: 3 is returned, b becomes 0 7 8 9, and the next call meets the
// end.
const Case kValues[] = {
    // string ports, read character by character, by line, by datum
    {"(let ((p (open-input-string \"ab\"))) (list (peek-char p) (read-char p) (read-char p) (read-char p) (peek-char p)))",
     "(#\\a #\\a #\\b #<eof> #<eof>)"},
    {"(let ((p (open-input-string \"one\\ntwo\\r\\n\\nlast\"))) (list (read-line p) (read-line p) (read-line p) (read-line p) (read-line p)))",
     "(\"one\" \"two\" \"\" \"last\" #<eof>)"},
    {"(let ((p (open-input-string \"abcde\"))) (list (read-string 2 p) (read-string 0 p) (read-string 9 p) (read-string 1 p)))",
     "(\"ab\" \"\" \"cde\" #<eof>)"},
    {"(let ((p (open-input-string \"(a . b) #(1) \\\"s\\\" 42 ; c\\n\"))) (list (read p) (read p) (read p) (read p) (read p)))",
     "((a . b) #(1) \"s\" 42 #<eof>)"},
    {"(let ((p (open-input-string \"#!fold-case X\"))) (list (read p) (char-ready? p)))", "(x #t)"},
    {"(let ((p (open-output-string))) (write 'a p) (write-char #\\space p) (write-string \"bcd\" p 1 2) (display \"e\" p) (newline p)"
     " (write \"q\" p) (get-output-string p))",
     "\"a ce\\n\\\"q\\\"\""},
    {"(let ((p (open-output-string))) (display 1 p) (let ((a (get-output-string p))) (display 2 p) (list a (get-output-string p))))",
     "(\"1\" \"12\")"},
    // bytevector ports
    {"(let ((p (open-input-bytevector #u8(1 2 3 4 5)))) (list (peek-u8 p) (read-u8 p) (read-bytevector 2 p) (u8-ready? p)"
     " (read-bytevector 9 p) (read-u8 p) (read-bytevector 1 p)))",
     "(1 1 #u8(2 3) #t #u8(4 5) #<eof> #<eof>)"},
    {"(let ((p (open-input-bytevector #u8(7 8 9))) (b (make-bytevector 4 0))) (list (read-bytevector! b p 1) b (read-bytevector! b p)))",
     "(3 #u8(0 7 8 9) #<eof>)"},
    {"(let ((p (open-output-bytevector))) (write-u8 1 p) (write-bytevector #u8(2 3 4) p 1) (get-output-bytevector p))",
     "#u8(1 3 4)"},
    // what a port is
    {"(let ((i (open-input-string \"\")) (o (open-output-bytevector)))"
     " (list (port? i) (input-port? i) (output-port? i) (textual-port? i) (binary-port? o) (output-port? o) (port? 1)))",
     "(#t #t #f #t #t #t #f)"},
    {"(let ((p (open-input-string \"x\"))) (close-port p) (list (input-port-open? p) (output-port-open? (current-output-port))))",
     "(#f #t)"},
    {"(list (eof-object) (eof-object? (eof-object)) (eof-object? #f))", "(#<eof> #t #f)"},
    {"(list (input-port? (current-input-port)) (output-port? (current-error-port)) (textual-port? (current-output-port)))",
     "(#t #t #t)"},
    // the current ports are parameters
    {"(let ((p (open-output-string))) (parameterize ((current-output-port p)) (display \"in\") (write 'x) (newline))"
     " (get-output-string p))",
     "\"inx\\n\""},
    {"(parameterize ((current-input-port (open-input-string \"7 8\"))) (list (read) (read-char) (read-line)))",
     "(7 #\\space \"8\")"},
    {"(call-with-port (open-input-string \"abc\") (lambda (p) (read-char p)))", "#\\a"},
};

const Case kErrors[] = {
    {"(read-char (open-output-string))", "<string>:1: read-char: not an input port: #<port>"},
    {"(read-u8 (open-input-string \"a\"))", "<string>:1: read-u8: not a binary port: #<port>"},
    {"(write-u8 1 (open-output-string))", "<string>:1: write-u8: not a binary port: #<port>"},
    {"(write-char #\\a (open-input-string \"\"))", "<string>:1: write-char: not an output port: #<port>"},
    {"(let ((p (open-output-string))) (close-port p) (display 1 p))", "<string>:1: display: the port is closed"},
    {"(display 1 'port)", "<string>:1: display: not a port: port"},
    {"(get-output-string (open-output-bytevector))", "<string>:1: get-output-string: not a string output port: #<port>"},
    {"(read (open-input-string \"(1 2\"))", "<string>:1: read: unterminated list (line 1 of the port's text)"},
    {"(read (open-input-string \"\\n\\n  #\\\\bad\"))", "<string>:1: read: unknown character #\\bad (line 3 of the port's text)"},
    {"(read-string -1 (open-input-string \"\"))", "<string>:1: read-string: negative count -1"},
    {"(close-input-port (open-output-string))", "<string>:1: close-input-port: wrong direction: #<port>"},
};

// Adds a scratch directory for each test to the base fixture, so that tests writing files do not
// meet each other's.
class PortsTest : public LumoTest {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    // The test's name keeps the directories of different tests apart. The seed can be the same
    // from one run to the next, so the path alone does not promise a fresh directory.
    dir = std::filesystem::temp_directory_path() /
          ("lumo_ports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name; when there is nothing to
    // remove, this does nothing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // The directory goes last, so the files are still in place during the base fixture's teardown.
  void TearDown() override {
    LumoTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Callers splice the result unescaped into script string literals and into expected messages, so
  // it has to be free of quotes and backslashes.
  std::string path(const char *name) const { return (dir / name).string(); }
  // Evaluates a text of several top-level forms, where later ones use the definitions of earlier
  // ones, and returns the written form of the result; the caller below expects the value of the
  // last form.
  std::string all(const std::string &text) {
    return lumo::testing::write(ctx, lumo::testing::evalAll(ctx, text.data(), text.size()));
  }

  std::filesystem::path dir;
};

TEST_F(PortsTest, ExpressionsPrintTheirValues) {
  for (const Case &c : kValues) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression;
    EXPECT_TRUE(errors().empty()) << c.expression << "\n" << errorText();
    // Errors pile up in the fixture, so without this one failing row would make the rows after it
    // fail too.
    errors().clear();
  }
  // The captured output is not reset between rows, so this single check covers the whole table.
  EXPECT_EQ(output, "") << "nothing reached the standard output";
}

TEST_F(PortsTest, ErrorsNameTheProcedureAndTheContextGoesOn) {
  for (const Case &c : kErrors) {
    errors().clear();
    // A failed evaluation gives #f, which a script may also return by itself; the count of errors
    // below tells the two apart.
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    // Fatal, because the next line indexes the first error.
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.printed) << c.expression;
  }
}

TEST_F(PortsTest, FilesAreWrittenAndReadBackTextualAndBinary) {
  std::string text = path("text.txt"), bin = path("data.bin");
  // The text file holds a datum, a newline and an unended last line. read stops right after the
  // closing parenthesis, so read-char still finds the newline, read-line then gives \"second\"
  // without needing a line end, and the next call gives the end of file. delete-file sits in the
  // last argument, after the reads that need the file.
  std::string script =
      "(define text \"" + text + "\") (define bin \"" + bin + "\")"
      "(with-output-to-file text (lambda () (write '(a \"b\")) (newline) (display \"second\")))"
      "(call-with-port (open-binary-output-file bin) (lambda (p) (write-bytevector #u8(0 1 255) p)))"
      "(list (file-exists? text)"
      "      (call-with-input-file text (lambda (p) (list (read p) (read-char p) (read-line p) (read-line p))))"
      "      (with-input-from-file text read)"
      "      (let ((p (open-binary-input-file bin))) (let ((b (read-bytevector 10 p))) (close-input-port p) b))"
      "      (begin (delete-file text) (file-exists? text)))";
  EXPECT_EQ(all(script), "(#t ((a \"b\") #\\newline \"second\" #<eof>) (a \"b\") #u8(0 1 255) #f)");
  EXPECT_TRUE(errors().empty()) << errorText();
  EXPECT_EQ(output, "") << "with-output-to-file sends nothing to the standard output";
  // Reads the bytes back through the C library as well, so a change made in writing and undone in
  // reading by the ports could not go unnoticed.
  FILE *f = std::fopen(bin.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the three bytes expected, so a file that is too long also fails the count.
  unsigned char bytes[8];
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, f), 3u);
  std::fclose(f);
  EXPECT_EQ(bytes[2], 255);
}

TEST_F(PortsTest, FileErrorsAreFileErrorObjectsAndReportedWhenUncaught) {
  std::string missing = path("missing.txt");
  // The message of the error object names the procedure but has no place in the script; the
  // uncaught case at the end of this test shows the place put in front of it.
  EXPECT_EQ(run("(guard (e ((file-error? e) (list 'file-error (error-object-message e))))"
                " (open-input-file \"" + missing + "\"))"),
            "(file-error \"open-input-file: cannot open \\\"" + missing + "\\\"\")");
  EXPECT_EQ(run("(guard (e ((file-error? e) 'file-error)) (delete-file \"" + missing + "\"))"), "file-error");
  EXPECT_EQ(run("(guard (e ((read-error? e) 'read-error)) (read (open-input-string \")\")))"), "read-error");
  // The parent directories do not exist, so the open fails whatever the rights of the user running
  // the test.
  EXPECT_EQ(run("(guard (e ((file-error? e) 'file-error)) (open-output-file \"" + path("no/such/dir") + "\"))"),
            "file-error");
  // An error caught by guard must not reach the handler. This has to be checked before the
  // uncaught error below adds its line.
  EXPECT_TRUE(errors().empty()) << errorText();
  EXPECT_TRUE(isFalse(eval(("(with-input-from-file \"" + missing + "\" read)").c_str())));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: open-input-file: cannot open \"" + missing + "\"");
}

TEST_F(PortsTest, PortsNobodyKeepsAreClosedByTheCollector) {
  // More output files than the process may hold open at once: each dropped
  // port gives its file back when a collection finds it unreachable.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Only the soft limit is lowered. The hard one keeps its value, which is what lets the process
  // raise the soft limit again without privileges.
  rlimit low = saved;
  // The minimum keeps a soft limit that is already below 200.
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 200);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // The begin drops the port and returns #t, so a result of #f can only mean that the open failed.
  std::string expression = "(begin (open-output-file \"" + path("many.txt") + "\") #t)";
  bool opened = true;
  // A failed open ends the loop through its condition, not through a fatal assertion, so the limit
  // is still restored below.
  for (int i = 0; i < 1000 && opened; ++i) {
    opened = !isFalse(eval(expression.c_str()));
    EXPECT_TRUE(opened) << "at " << i << "\n" << errorText();
    // Collects after i = 49, 99, 149 and so on, so about 50 dropped ports wait at a time, well
    // under 200. Without it, closing them would depend on when the collector runs by itself.
    if (i % 50 == 49) lumo::testing::collect(ctx);
  }
  // The limit belongs to the whole process and would otherwise hold for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &saved);
  // a kept port stays open across collections
  ASSERT_FALSE(isFalse(eval("(define kept (open-output-string))")));
  eval("(display \"still\" kept)");
  lumo::testing::collect(ctx);
  EXPECT_EQ(run("(get-output-string kept)"), "\"still\"");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(PortsTest, StandardOutputGoesToTheHostsFunctionWhenSet) {
  struct Sink {
    std::string bytes;
    int calls = 0;
  } sink;
  // Ends the fixture's own capture, so that the function set next is the one receiving the output.
  lumo::testing::captureOutput(ctx, nullptr);
  // The lambda captures nothing and so converts to a plain function pointer; the sink travels
  // through the user pointer. The sink is a local variable, so the function is unset again before
  // the test ends.
  LUSetOutput(ctx, [](void *user, const char *bytes, uint32_t length) {
    auto *s = static_cast<Sink *>(user);
    s->bytes.append(bytes, length);
    ++s->calls;
  }, &sink);
  eval("(begin (display \"a\") (write \"b\") (newline) (write-string \"xyz\" (current-output-port) 1) (flush-output-port))");
  EXPECT_EQ(sink.bytes, "a\"b\"\nyz");
  // Four writing procedures give four calls; flush-output-port adds none.
  EXPECT_EQ(sink.calls, 4);
  // a string port in its place takes the output instead
  EXPECT_EQ(run("(let ((p (open-output-string))) (parameterize ((current-output-port p)) (display 1)) (get-output-string p))"),
            "\"1\"");
  EXPECT_EQ(sink.bytes, "a\"b\"\nyz");
  LUSetOutput(ctx, nullptr, nullptr);
  lumo::testing::captureOutput(ctx, &output);
  eval("(display \"back\")");
  // An exact match, so it also shows that nothing written while the sink was set ended up in the
  // fixture's capture.
  EXPECT_EQ(output, "back");
  EXPECT_EQ(sink.calls, 4);
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(PortsTest, PortsSurviveACollectionAtEveryAllocation) {
  // The rows are the same as in the first test, so one that fails only here points at a value the
  // collector could not see as still in use.
  lumo::testing::setGcStress(ctx, true);
  for (const Case &c : kValues) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression;
    errors().clear();
  }
}

}  // namespace
