// Characters, strings, symbols, vectors, bytevectors and lists as a script
// author sees them, in a UTF-8 context: each expression with the text write
// gives for its value, each faulty one with the line the handler gets.
#include <cstring>

#include "lumo_fixture.h"

namespace {

struct Case {
  const char *expression;
  const char *printed;
};

const Case kValues[] = {
    // characters: names, code points, Unicode properties and case
    {u8"(list #\\x41 #\\x3bb #\\λ #\\alarm #\\null #\\delete #\\escape #\\x7f #\\x #\\( #\\space)",
     u8"(#\\A #\\λ #\\λ #\\alarm #\\null #\\delete #\\escape #\\delete #\\x #\\( #\\space)"},
    {u8"(map char->integer (list #\\x10FFFF (integer->char 955) #\\A))", "(1114111 955 65)"},
    {"(list #\\xa0 #\\x3000 #\\x85 #\\xc #\\tab)", "(#\\xa0 #\\x3000 #\\x85 #\\xc #\\tab)"},
    {u8"(map char-upcase (list #\\a #\\é #\\ÿ #\\λ #\\ς #\\я #\\ё #\\ａ #\\ß #\\1))",
     u8"(#\\A #\\É #\\Ÿ #\\Λ #\\Σ #\\Я #\\Ё #\\Ａ #\\ß #\\1)"},
    {u8"(map char-downcase (list #\\A #\\À #\\Ÿ #\\Ω #\\Ά #\\Ж #\\Ѐ #\\Ｚ #\\İ))",
     u8"(#\\a #\\à #\\ÿ #\\ω #\\ά #\\ж #\\ѐ #\\ｚ #\\i)"},
    {u8"(map char-foldcase (list #\\Σ #\\ς #\\µ #\\ſ #\\A))", u8"(#\\σ #\\σ #\\μ #\\s #\\a)"},
    {u8"(map char-alphabetic? (list #\\a #\\É #\\λ #\\ж #\\あ #\\漢 #\\ｱ #\\1 #\\- #\\space))",
     "(#t #t #t #t #t #t #t #f #f #f)"},
    {u8"(map char-numeric? (list #\\0 #\\９ #\\٣ #\\a #\\½))", "(#t #t #t #f #f)"},
    {u8"(map char-whitespace? (list #\\space #\\tab #\\newline #\\x3000 #\\xA0 #\\a))", "(#t #t #t #t #t #f)"},
    {u8"(list (char-upper-case? #\\Ä) (char-upper-case? #\\ä) (char-lower-case? #\\ß) (char-lower-case? #\\1))",
     "(#t #f #t #f)"},
    {u8"(map digit-value (list #\\7 #\\５ #\\٣ #\\a))", "(7 5 3 #f)"},
    {"(list (char<? #\\a #\\b #\\c) (char<? #\\a #\\c #\\b) (char>=? #\\b #\\b #\\a) (char-ci=? #\\a #\\A #\\a))",
     "(#t #f #t #t)"},
    // strings hold characters, whatever their encoding
    {u8"(list (string-length \"λx漢\") (string-ref \"λx漢\" 2) (string #\\a #\\λ) (make-string 3 #\\é))",
     u8"(3 #\\漢 \"aλ\" \"ééé\")"},
    {u8"(let ((s (make-string 3 #\\a))) (string-set! s 1 #\\λ) (string-fill! s #\\z 2) s)", u8"\"aλz\""},
    {"(let ((s (string-copy \"abcde\"))) (string-copy! s 1 \"XYZ\" 1) (list s (string-copy s 3) (substring s 1 3)))",
     "(\"aYZde\" \"de\" \"YZ\")"},
    {"(let ((s (string-copy \"abcde\"))) (string-copy! s 1 s 0 3) s)", "\"aabce\""},
    {"(list (string->list \"abc\" 1) (list->string '(#\\x #\\y)) (string->vector \"abc\" 1 2) (vector->string #(#\\a #\\b)))",
     "((#\\b #\\c) \"xy\" #(#\\b) \"ab\")"},
    {"(list (string-append) (string-append \"a\" \"\" \"bc\") (string-copy \"\") (string->list \"\"))", "(\"\" \"abc\" \"\" ())"},
    {u8"(list (string-upcase \"straße λ\") (string-downcase \"ΣΑΣ ΟΔΟΣ\") (string-foldcase \"Straße\"))",
     u8"(\"STRASSE Λ\" \"σας οδος\" \"strasse\")"},
    // the special casings: one character becomes several, or a final sigma
    {u8"(list (string-downcase \"İSTANBUL\") (string-upcase \"ǰ ŉ ﬃ ΐ ᾳ ᾈ և\") (string-foldcase \"ẞ İ ﬅ ᾼ ǰ\")"
     u8" (string-downcase \"ὈΔΥΣΣΕΎΣ Σ\") (string-upcase \"ὐ ᾶ\"))",
     u8"(\"i̇stanbul\" \"J̌ ʼN FFI \u0399\u0308\u0301 ΑΙ ἈΙ ԵՒ\" \"ss i̇ st αι j\u030c\" \"ὀδυσσεύς σ\" \"Υ̓ Α͂\")"},
    {"(list (string<? \"abc\" \"abd\" \"b\") (string<? \"ab\" \"a\") (string=? \"a\" \"a\" \"a\") (string>=? \"b\" \"a\" \"a\")"
     " (string-ci=? \"ABC\" \"abc\") (string-ci<? \"a\" \"B\"))",
     "(#t #f #t #t #t #t)"},
    {u8"(list (string-ci=? \"Straße\" \"STRASSE\" \"strasse\") (string-ci=? \"ΣΑΣ\" \"σας\") (string<? \"\" \"a\") (string=? \"ab\" \"abc\"))",
     "(#t #t #t #f)"},
    {u8"(list (string-map char-upcase \"aλ\") (string-map (lambda (a b) (if (char<? a b) a b)) \"adc\" \"bbbb\"))",
     u8"(\"AΛ\" \"abb\")"},
    {"(let ((acc '())) (string-for-each (lambda (a b) (set! acc (cons (string a b) acc))) \"ab\" \"xyz\") acc)",
     "(\"by\" \"ax\")"},
    {u8"(list (string->utf8 \"aλ\") (utf8->string #u8(207 187 97)) (string->utf8 \"abc\" 1 2) (utf8->string #u8(97 98 99) 2))",
     u8"(#u8(97 206 187) \"ϻa\" #u8(98) \"c\")"},
    {"(write-string-of \"a\\\"b\\\\c\\n\\t\\x1;\\x41;\\a\")", "\"\\\"a\\\\\\\"b\\\\\\\\c\\\\n\\\\t\\\\x1;A\\\\a\\\"\""},
    // symbols of any text, written so that they read back
    {u8"(list 'abc (string->symbol \"a b\") (string->symbol \"\") (string->symbol \"1\") (string->symbol \"+1\")"
     " (string->symbol \"a|b\") (string->symbol \"λ\") '|x y| '|\\x41;|)",
     u8"(abc |a b| || |1| |+1| |a\\|b| λ |x y| A)"},
    {"(list (symbol->string '|a b|) (symbol=? 'a 'a 'a) (symbol=? 'a 'b) (eq? '|abc| 'abc))", "(\"a b\" #t #f #t)"},
    {"(list '(quote x) ''x '`(a ,b ,@c) '#(a #(b)) (string->symbol \"#foo\") '... '+ '-> '.a)",
     "('x 'x `(a ,b ,@c) #(a #(b)) |#foo| ... + -> .a)"},
    // vectors with ranges
    {"(let ((v (vector 1 2 3 4 5))) (vector-fill! v 0 3) (list v (vector-copy v 1 3) (vector->list v 2) (vector->list v 1 2)))",
     "(#(1 2 3 0 0) #(2 3) (3 0 0) (2))"},
    {"(let ((v (vector 1 2 3 4 5))) (vector-copy! v 0 v 2) v)", "#(3 4 5 4 5)"},
    {"(let ((v (vector 1 2 3 4 5))) (vector-copy! v 2 v 0 3) v)", "#(1 2 1 2 3)"},
    {"(list (vector-append #(1) #() #(2 3)) (vector-map + #(1 2) #(10 20 30)) (vector-copy #()))", "(#(1 2 3) #(11 22) #())"},
    {"(let ((acc 0)) (vector-for-each (lambda (x) (set! acc (+ acc x))) #(1 2 3)) acc)", "6"},
    // bytevectors
    {"(list #u8() #u8(0 255) (bytevector 1 2) (make-bytevector 2 7) (bytevector? #u8()) (bytevector? #(1)))",
     "(#u8() #u8(0 255) #u8(1 2) #u8(7 7) #t #f)"},
    {"(let ((b (bytevector 1 2 3 4))) (bytevector-u8-set! b 0 9)"
     " (list (bytevector-u8-ref b 0) (bytevector-length b) (bytevector-copy b 2) (bytevector-append b #u8(5))))",
     "(9 4 #u8(3 4) #u8(9 2 3 4 5))"},
    {"(let ((b (bytevector 1 2 3 4 5))) (bytevector-copy! b 1 #u8(8 9 10) 1) b)", "#u8(1 9 10 4 5)"},
    // lists
    {"(let* ((a (list 1 2 3)) (b (list-copy a))) (set-car! b 9) (list a b (list-copy '(1 . 2)) (list-copy 5)))",
     "((1 2 3) (9 2 3) (1 . 2) 5)"},
    {"(list (member 2.0 '(1 2 3) =) (member 5 '(1 2) =) (assoc 2.0 '((1 a) (2 b)) =) (member '(1) '((1) 2)) (assoc \"b\" '((\"a\" . 1) (\"b\" . 2))))",
     "((2 3) #f (2 b) ((1) 2) (\"b\" . 2))"},
    {"(list (make-list 2 'x) (let ((l (list 1 2))) (list-set! l 1 'y) l) (list? '(1 2)) (list? '(1 . 2)) (caddr '(1 2 3)) (cdddr '(1 2 3 4)) (cadddr '(1 2 3 4)))",
     "((x x) (1 y) #t #f 3 (4) 4)"},
    {"(list (boolean=? #t #t #t) (boolean=? #f #t))", "(#t #f)"},
    {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) (list? l))", "#f"},
    // equal? on shared and circular data
    {"(list (equal? \"ab\" \"ab\") (equal? #u8(1 2) #u8(1 2)) (equal? #(1 (2 \"x\")) #(1 (2 \"x\"))) (equal? '(1 2) '(1 2 3)) (equal? \"a\" 'a))",
     "(#t #t #t #f #f)"},
    {"(equal? '#0=(a b . #0#) '#1=(a b a b . #1#))", "#t"},
    {"(equal? '#0=(a b . #0#) '#1=(a b a c . #1#))", "#f"},
    {"(let ((x (list 1)) (y (list 1))) (set-car! x x) (set-car! y y) (equal? x y))", "#t"},
    {"(equal? '#0=#(1 #0#) '#1=#(1 #(1 #1#)))", "#t"},
    {"(let loop ((i 0) (a '()) (b '())) (if (= i 100000) (equal? a b) (loop (+ i 1) (cons i a) (cons i b))))", "#t"},
    // write labels cycles, write-shared every sharing, display too only cycles
    {"'#0=(1 2 . #0#)", "#0=(1 2 . #0#)"},
    {"(let ((x (list 1 2))) (set-car! (cdr x) x) x)", "#0=(1 #0#)"},
    {"'#0=#(a #0# #1=(b) #1#)", "#0=#(a #0# (b) (b))"},
    {"(let ((x (list 1))) (write-string-of-shared (list x x (vector x))))", "\"(#0=(1) #0# #(#0#))\""},
    {"(let ((x (list 1))) (set-cdr! x x) (display-string-of x))", "\"#0=(1 . #0#)\""},
    {"'(#0=(a) #1=(b . #0#) #1#)", "((a) (b a) (b a))"},
};

// Errors: the procedure's name, what is wrong, and the context goes on.
const Case kErrors[] = {
    {"(string-ref \"abc\" 3)", "<string>:1: string-ref: index out of range: 3"},
    {"(string-set! \"abc\" 0 1)", "<string>:1: string-set!: not a character: 1"},
    {"(substring \"abc\" 2 1)", "<string>:1: substring: end 1 before start 2"},
    {"(string-copy \"abc\" 4)", "<string>:1: string-copy: index out of range: 4"},
    {"(string-copy! (make-string 2) 1 \"abc\")", "<string>:1: string-copy!: 3 characters do not fit at 1"},
    {"(list->string '(#\\a 1))", "<string>:1: list->string: not a character: 1"},
    {"(list->string '(#\\a . #\\b))", "<string>:1: list->string: not a proper list"},
    {"(string-append \"a\" 'b)", "<string>:1: string-append: not a string: b"},
    {"(make-string -1)", "<string>:1: make-string: negative length -1"},
    {"(utf8->string #u8(97 255))", "<string>:1: utf8->string: byte 1 is not UTF-8"},
    {"(integer->char #xD800)", "<string>:1: integer->char: not a Unicode scalar value: 55296"},
    {"(integer->char #x110000)", "<string>:1: integer->char: not a Unicode scalar value: 1114112"},
    {"(char-upcase \"a\")", "<string>:1: char-upcase: not a character: \"a\""},
    {"(char<? #\\a 1)", "<string>:1: char<?: not a character: 1"},
    {"(symbol->string \"a\")", "<string>:1: symbol->string: not a symbol: \"a\""},
    {"(vector-ref #(1 2) -1)", "<string>:1: vector-ref: index out of range: -1"},
    {"(vector-copy! (make-vector 2) 0 #(1 2 3))", "<string>:1: vector-copy!: 3 elements do not fit at 0"},
    {"(vector-fill! #(1 2) 0 1 3)", "<string>:1: vector-fill!: index out of range: 3"},
    {"(bytevector 256)", "<string>:1: bytevector: not a byte (0 to 255): 256"},
    {"(bytevector-u8-ref #u8(1) 1)", "<string>:1: bytevector-u8-ref: index out of range: 1"},
    {"(bytevector-copy! (make-bytevector 1) 1 #u8(1))", "<string>:1: bytevector-copy!: 1 bytes do not fit at 1"},
    {"(list-set! (list 1) 1 'x)", "<string>:1: list-set!: index 1 out of range"},
    {"(boolean=? #t 1)", "<string>:1: boolean=?: not a boolean: 1"},
    {"(list-copy '#0=(1 . #0#))", "<string>:1: list-copy: circular list"},
    {"(make-list 'a)", "<string>:1: make-list: not an integer: a"},
    // labels may make code circular; only quoted data may be
    {"(list 1 . #0=(2 . #0#))", "<string>:1: circular code"},
    {"`(1 #(2 '#0=(3 . #0#)))", "<string>:1: circular code"},
    {"(let ((c (list 'begin 1))) (set-cdr! (cdr c) (cdr c)) (eval c (interaction-environment)))", "<string>:1: circular code"},
};

// Texts that the reader takes apart: each is read, written, and read again
// to an equal datum.
const Case kReader[] = {
    {"\"a\\x3bb;b\\x41;\"", u8"\"aλbA\""},
    {"\"line \\\n    continued\"", "\"line continued\""},
    {"\"tab\\tand\\\\ \\a \\b \\| \\\"q\\\"\"", "\"tab\\tand\\\\ \\a \\b | \\\"q\\\"\""},
    {u8"|sym with \\| and \\x41; and λ|", u8"|sym with \\| and A and λ|"},
    {"(#\\x3bb #\\X41 #\\linefeed #\\nul #\\altmode)", u8"(#\\λ #\\A #\\newline #\\null #\\escape)"},
    {"#u8(0 #xff 16)", "#u8(0 255 16)"},
    {u8"(#!fold-case ABC #\\NEWLINE Λ #!no-fold-case ABC)", u8"(abc #\\newline λ ABC)"},
    {"#0=(a #1=(b #0#) #1#)", "#0=(a (b #0#) (b #0#))"},
    {"#0=#(#0# #u8(1))", "#0=#(#0# #u8(1))"},
    {"(a . #0=(b))", "(a b)"},
    {"(1 #;(hidden) #| block |# 2 ; comment\n 3)", "(1 2 3)"},
};

const Case kReaderErrors[] = {
    {"\"\\q\"", "<string>:1: unknown escape \\q in a string"},
    {"\"\\x110000;\"", "<string>:1: bad \\x escape in a string"},
    {"|abc", "<string>:1: unterminated |symbol|"},
    {"#\\bogus", "<string>:1: unknown character #\\bogus"},
    {"#u8(1 256)", "<string>:1: not a byte in #u8(...): 256"},
    {"#u8(1 a)", "<string>:1: not a byte in #u8(...): a"},
    {"(#0# 1)", "<string>:1: undefined datum label #0#"},
    {"#0=#0#", "<string>:1: datum label #0= refers only to itself"},
    {"(#0=a #0=b)", "<string>:1: datum label #0= defined twice"},
    {"#5x", "<string>:1: bad datum label #5"},
    {"#!bogus 1", "<string>:1: unknown directive #!bogus"},
    {"#(1 . 2)", "<string>:1: a vector's items cannot end in a dotted tail"},
    // A label can make the tail circular: the reader must still end.
    {"#(f 1 . #0=(2 . #0#))", "<string>:1: a vector's items cannot end in a dotted tail"},
};

class DataTest : public LumoTest {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    LUDestroyContext(ctx);
    ctx = LUCreateContextWithEncoding(LU_ENCODING_UTF8);
    ASSERT_NE(ctx, 0u);
    lumo::testing::captureOutput(ctx, &output);
    // what write and friends would print, as a string
    lumo::testing::evalAll(ctx, kHelpers, sizeof kHelpers - 1);
    ASSERT_TRUE(errors().empty()) << errorText();
  }
  static constexpr char kHelpers[] =
      "(define (printed f x) (let ((p (open-output-string))) (f x p) (get-output-string p)))"
      "(define (write-string-of x) (printed write x))"
      "(define (write-string-of-shared x) (printed write-shared x))"
      "(define (display-string-of x) (printed display x))";
  // Evaluated as a whole text, so that read errors and values come the same way.
  std::string value(const char *text) {
    return lumo::testing::write(ctx, lumo::testing::evalAll(ctx, text, std::strlen(text)));
  }
};

TEST_F(DataTest, ExpressionsPrintTheirValues) {
  for (const Case &c : kValues) {
    EXPECT_EQ(value(c.expression), c.printed) << c.expression;
    EXPECT_TRUE(errors().empty()) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(DataTest, ExpressionsKeepTheirValuesWhenEveryAllocationCollects) {
  lumo::testing::setGcStress(ctx, true);
  for (const Case &c : kValues) {
    if (std::strstr(c.expression, "100000")) continue;  // long enough without collecting each time
    EXPECT_EQ(value(c.expression), c.printed) << c.expression;
    errors().clear();
  }
}

TEST_F(DataTest, ErrorsNameTheProcedureAndTheContextGoesOn) {
  for (const Case &c : kErrors) {
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.expression))) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.printed) << c.expression;
    errors().clear();
    EXPECT_EQ(run("(string-append \"o\" \"k\")"), "\"ok\"") << "after " << c.expression;
  }
}

TEST_F(DataTest, WhatTheReaderReadsWritesBackAndReadsAgainTheSame) {
  for (const Case &c : kReader) {
    std::string quoted = std::string("'") + c.expression;
    EXPECT_EQ(value(quoted.c_str()), c.printed) << c.expression;
    std::string again = "(let ((x " + quoted + ")) (equal? x (read (open-input-string (write-string-of x)))))";
    EXPECT_EQ(value(again.c_str()), "#t") << again;
    EXPECT_TRUE(errors().empty()) << c.expression << "\n" << errorText();
    errors().clear();
  }
}

TEST_F(DataTest, BadSyntaxIsAReaderErrorWithTheLine) {
  for (const Case &c : kReaderErrors) {
    errors().clear();
    EXPECT_TRUE(isFalse(read(c.expression))) << c.expression;
    ASSERT_EQ(errors().size(), 1u) << c.expression << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.printed) << c.expression;
  }
}

TEST_F(DataTest, ProceduresWrittenInSchemeAreThereWhenFirstNamed) {
  // They are read at first use: each way of naming one finds it.
  EXPECT_EQ(lumo::testing::write(ctx, LUEval(ctx, read("vector-for-each"))), "#<procedure vector-for-each>");
  EXPECT_EQ(value("(list (procedure? string-map) (string-for-each (lambda (c) c) \"\"))"), "(#t #<unspecified>)");
  EXPECT_EQ(value("(set! vector-map 5) vector-map"), "5");
  // a script's own definition comes first and stays
  EXPECT_EQ(value("(define (with-output-to-file name thunk) 'mine) (with-output-to-file \"x\" 1)"), "mine");
  EXPECT_TRUE(errors().empty()) << errorText();
  // an error inside one is the script's call
  EXPECT_TRUE(isFalse(LUEval(ctx, read("(call-with-port 1 2)"))));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: not a procedure: 2");
}

TEST_F(DataTest, CircularDataWrittenReadsBackEqual) {
  // a list whose cdr and car both lead back, through a vector
  EXPECT_EQ(value("(define x (list 1 (vector 2) 3))"
                  "(vector-set! (cadr x) 0 x) (set-cdr! (cddr x) x)"
                  "(define y (read (open-input-string (write-string-of x))))"
                  "(list (equal? x y) (eq? x y) (write-string-of y))"),
            "(#t #f \"#0=(1 #(#0#) 3 . #0#)\")");
  EXPECT_TRUE(errors().empty()) << errorText();
}

}  // namespace
