// Programs and libraries: import of the standard libraries and of a user's
// library beside the script, cond-expand, eval with environments, and the
// process context.
#include <cstdlib>

#include "lumo_fixture.h"

namespace {

// Checks the library system by running small Scheme expressions and comparing what write prints,
// or the single error line, with expected text. One table of rows goes through a shared context,
// while the tests on user libraries first load a script from LUMO_SCRIPTS and then question the
// context it leaves behind. Error lines pile up in errors() until a test clears them, so the loops
// clear between cases.
struct Case {
  const char *expression;
  const char *printed;
};

// The rows run in order in one context, so what one defines stays for the next. In the features
// row memq returns the list from r7rs onward, which fixes the order of the names as well as their
// presence; the #if branches join their pieces into that one literal, ending in "posix unix x86-64
// linux" on 64-bit Linux.
const Case kLibraries[] = {
    {"(begin (import (scheme base) (scheme char) (scheme write) (scheme read) (scheme inexact) (scheme lazy)"
     " (scheme case-lambda) (scheme file) (scheme eval) (scheme process-context) (scheme time) (scheme cxr)"
     " (scheme r5rs) (scheme complex)) 'ok)",
     "ok"},
    {"(begin (import (only (scheme base) car) (except (scheme write) display)) 'ok)", "ok"},
    {"(begin (import (rename (scheme base) (car first))) (first '(1 2)))", "1"},
    {"(list (cond-expand (r7rs 'r7rs) (else 'other)) (cond-expand ((and lumo (not no-such-feature)) 'yes) (else 'no))"
     " (cond-expand ((or no-such-feature (library (scheme base))) 'lib) (else 'none)) (cond-expand (no-such-feature 1) (else 2)))",
     "(r7rs yes lib 2)"},
    {"(let () (cond-expand (lumo (define x 1)) (else (define x 2))) x)", "1"},
    {"(list (memq 'r7rs (features)) (if (memq 'full-unicode (features)) #t #f))", "((r7rs exact-closed exact-rational ratios ieee-float full-unicode lumo"
#ifdef _WIN32
     " windows"
#else
     " posix unix"
#endif
#if defined(__i386__)
     " i386"
#elif defined(__x86_64__)
     " x86-64"
#endif
#if defined(__linux__)
     " linux"
#endif
     ") #t)"},
    {"(list (eval '(+ 1 2) (environment '(scheme base))) (eval '(let ((x 5)) (* x x)) (interaction-environment))"
     " (eval '(car '(a)) (null-environment 5)))",
     "(3 25 a)"},
    {"(begin (eval '(define evaluated 7) (interaction-environment)) evaluated)", "7"},
    {"(list (exact-integer? (current-jiffy)) (jiffies-per-second) (< 1.7e9 (current-second)) (<= (current-jiffy) (current-jiffy)))",
     "(#t 1000000 #t #t)"},
    {"(list (command-line) (get-environment-variable \"LUMO_TEST_UNSET_VARIABLE\") (string? (get-environment-variable \"LUMO_TEST_VARIABLE\"))"
     " (assoc \"LUMO_TEST_VARIABLE\" (get-environment-variables)))",
     "(() #f #t (\"LUMO_TEST_VARIABLE\" . \"set\"))"},
};

TEST_F(LumoTest, LibrariesAndTheProcessContext) {
  // Must precede the loop, as the last row expects the value "set" both from the single lookup and
  // from the whole list.
  setenv("LUMO_TEST_VARIABLE", "set", 1);
  for (const Case &c : kLibraries) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(LumoTest, TheHostSetsTheCommandLine) {
  const char *const argv[] = {"lumo", "script.scm", "arg"};
  // The count alone bounds argv here, which has no closing null pointer. Without this call the
  // list is empty, as the last row of kLibraries expects.
  LUSetCommandLine(ctx, 3, argv);
  EXPECT_EQ(run("(command-line)"), "(\"lumo\" \"script.scm\" \"arg\")");
}

TEST_F(LumoTest, AUserLibraryBesideTheScriptIsLoadedOnceAndImportedWithItsNames) {
  LULoad(ctx, LUMO_SCRIPTS "/uses_library.scm");
  ASSERT_TRUE(errors().empty()) << errorText();
  // prefix, rename, an exported rename of an internal name, an exported
  // macro, a library that imports the other, and one whose declarations
  // and body are included from files beside it
  EXPECT_EQ(run("(list library-results counter)"), "((9 9 3 27 12) 2)");
  // importing it again neither loads nor defines it twice
  EXPECT_EQ(run("(begin (import (only (lib shapes square) area)) (length %libraries))"), "3");
  EXPECT_EQ(run("(cond-expand ((library (lib shapes square)) 'known) (else 'unknown))"), "known");
  // Nothing has cleared the list since the load, so this covers every expression above.
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, ALibraryHasItsOwnBindings) {
  LULoad(ctx, LUMO_SCRIPTS "/uses_library.scm");
  ASSERT_TRUE(errors().empty()) << errorText();
  const Case cases[] = {
      // the program's definition of the library's internal name changes
      // nothing the library computes
      {"(begin (define (side-of s) 100) (list (sq:area shape) (square-area shape) (volume shape)))", "(9 9 27)"},
      // only what the import set names is bound: not the internal name, not
      // the plain names of a prefixed import, not what except leaves out
      {"(map (lambda (name) (guard (e (#t 'unbound)) (eval name (interaction-environment))))"
       " '(area sq:side-of square-side))",
       "(unbound unbound unbound)"},
      {"(begin (import (except (lib shapes square) twice) (only (lib shapes cube))) (list (area shape) (square-side shape)))",
       "(9 3)"},
      // a library's procedure may call one defined after it, and a library's
      // own names shadow the program's
      {"(begin (define (g x) 'program) (define-library (local lib) (export f) (import (scheme base))"
       " (begin (define (f) (g 6)) (define (g x) (* x 7)))) (import (local lib)) (list (f) (g 1)))",
       "(42 program)"},
      // nor does a program's definition of a standard library's name
      {"(begin (define (square x) 'program) (define-library (local nine) (export nine) (import (scheme base))"
       " (begin (define (nine) (square 3)))) (import (local nine)) (list (nine) (square 3)))",
       "(9 program)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
  // an exported macro's template means the library's names, wherever it is used
  eval("(define (private x) 'program)");
  eval("(define-library (local mac) (export twice-of) (import (scheme base))"
       " (begin (define (private x) (* x 2))"
       "        (define-syntax twice-of (syntax-rules () ((_ e) (list (private e) (let ((private 1)) private)))))))");
  eval("(import (local mac))");
  EXPECT_EQ(run("(list (twice-of 21) (private 0))"), "((42 1) program)") << errorText();
}

TEST_F(LumoTest, AnEnvironmentHoldsExactlyTheBindingsOfItsImportSets) {
  // what makes an environment, splices and imports holds what it made
  lumo::testing::setGcStress(ctx, true);
  LULoad(ctx, LUMO_SCRIPTS "/uses_environment.scm");
  ASSERT_TRUE(errors().empty()) << errorText();
  // What each name means in an environment: a procedure, another value
  // (visible all the same), or unbound.
  const char *meaning =
      "(define (meanings names env) (map (lambda (name) (guard (e (#t 'unbound))"
      " (if (procedure? (eval name env)) 'proc 'value))) names))";
  eval(meaning);
  const Case cases[] = {
      // the library's exports, loaded for the environment, and the standard
      // names as the standard libraries bind them; not the program's own
      // definitions nor the library's internals
      {"(let* ((in (eval '(list (area '(3)) (square-side '(3)) (twice 1) (square 3) (string-map (lambda (c) c) \"ab\")) shapes))"
       "       (names (meanings '(area square-side car shape meanings side-of volume) shapes)))"
       " (list in names (square 3) (string-map (lambda (c) c) \"ab\")))",
       "((9 3 1 9 \"ab\") (proc proc proc unbound unbound unbound unbound) program program)"},
      {"(list (eval '(list (area '(2)) (sq:square-side '(2)) (sq:twice 5) (cube-volume '(2))) picked)"
       " (meanings '(area sq:square-side cube-volume sq:area square-side volume) picked))",
       "((4 2 5 8) (proc proc proc unbound unbound unbound))"},
      // the program imported none of it
      {"(meanings '(area sq:square-side cube-volume twice) (interaction-environment))",
       "(unbound unbound unbound unbound)"},
      // a definition binds in the environment alone, and a procedure defined
      // there may call one defined there later
      {"(begin (eval '(define (double s) (* 2 (area s))) shapes) (eval '(define (uses) (later)) shapes)"
       " (eval '(define (later) 'later) shapes)"
       " (list (eval '(list (double '(3)) (uses)) shapes)"
       " (meanings '(double later) (interaction-environment)) (meanings '(double) (environment '(lib shapes square)))))",
       "((18 later) (unbound unbound) (unbound))"},
      // an environment of the standard libraries only, used again after an
      // expression that made no name its own
      {"(let ((e (environment '(scheme base)))) (eval '(+ 1 2) e) (eval '(define k 5) e)"
       " (list (eval '(+ k 1) e) (meanings '(k) (environment '(scheme base))) (meanings '(k) (interaction-environment))))",
       "(6 (unbound) (unbound))"},
      // an import evaluated in an environment binds there, not in the program
      {"(list (eval '(begin (import (only (lib shapes cube) volume)) (volume '(2))) shapes)"
       " (meanings '(volume) (interaction-environment)))",
       "(8 (unbound))"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run(c.expression), c.printed) << c.expression << "\n" << errorText();
    errors().clear();
  }
  // evaluating the standard names' code in fresh environments, over and
  // over, keeps nothing for them
  size_t namespaces = lumo::testing::heapStats(ctx).namespaces;
  EXPECT_EQ(run("(let loop ((i 0) (last #f)) (if (< i 50) (loop (+ i 1)"
                " (eval '(cond ((let ((x 5)) (> x 100)) 'big) (else (list 'small (+ 1 2)))) (environment '(scheme base))))"
                " last))"),
            "(small 3)");
  EXPECT_EQ(lumo::testing::heapStats(ctx).namespaces, namespaces);
}

TEST_F(LumoTest, TheFormsOfATopLevelBeginRunOneAfterAnother) {
  lumo::testing::setGcStress(ctx, true);
  // in a loaded file: an import and a library's definition are in force for
  // the forms after them in the same begin, and an error in a later begin
  // names its own line
  LULoad(ctx, LUMO_SCRIPTS "/begin_import.scm");
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], LUMO_SCRIPTS "/begin_import.scm:13: car: not a pair: ()");
  errors().clear();
  EXPECT_EQ(run("(list spliced after-begin)"), "((4 x 30) (4 x 30))") << errorText();
  // in eval, in the host's string and expression (as the REPL reads them)
  const char *library =
      "(define-library (local doubling) (export doubled) (import (scheme base))"
      " (begin (define-syntax doubled (syntax-rules () ((_ e) (list e e))))))";
  EXPECT_EQ(run(std::string("(eval '(begin ") + library + " (import (local doubling)) (doubled 1)) (interaction-environment))"),
            "(1 1)") << errorText();
  EXPECT_EQ(lumo::testing::write(ctx, LUEvalString(ctx, "(begin (import (only (local doubling) doubled))\n (doubled 2))", "host", 1)),
            "(2 2)") << errorText();
  EXPECT_EQ(run("(begin (define-syntax tripled (syntax-rules () ((_ e) (list e e e)))) (begin) (tripled 3))"), "(3 3 3)");
  EXPECT_TRUE(errors().empty()) << errorText();
  LUEvalString(ctx, "(begin\n  (define fine 1)\n  (begin\n    (car fine)))", "host", 20);
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "host:23: car: not a pair: 1");
}

TEST_F(LumoTest, BadImportsAreErrorsAtTheirLine) {
  const struct {
    const char *expression;
    const char *message;
  } cases[] = {
      {"(import (no such library))", "<string>:1: import: unknown library (no such library)"},
      {"(import (prefix (scheme base) b:))", "<string>:1: import: prefix of a standard library is not supported: (prefix (scheme base) b:)"},
      {"(import (only (lib shapes square) volume))", "<string>:1: import: only of a name not exported: volume"},
      {"(cond-expand ((nand a) 1))", "<string>:1: bad requirement in cond-expand: (nand a)"},
      {"(environment '(no such))", "<string>:1: import: unknown library (no such)"},
  };
  // The load makes (lib shapes square) known, so the third case fails on the name volume and not
  // on the library.
  LULoad(ctx, LUMO_SCRIPTS "/uses_library.scm");
  for (const auto &c : cases) {
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.expression;
  }
  // Inside a loaded file the error line carries the script's path and its own line, here 2, in
  // place of "<string>:1".
  errors().clear();
  LULoad(ctx, LUMO_SCRIPTS "/bad_import.scm");
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], LUMO_SCRIPTS "/bad_import.scm:2: import: unknown library (lib no such)");
}

}  // namespace
