// Values the host makes and reads without text: what a script sees of each
// one, what reads back, the checks on the host's arguments, the handles made
// inside a callback, and where the errors of a callback's calls are blamed.
// Texts are spelled in bytes, whatever the compiler's own character set.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "lumo_fixture.h"

namespace {

using ValuesTest = LumoTest;

// The cases stand on both sides of plus and minus 2^30 and 2^62 and at the ends of int64_t. Each
// integer must print as its decimal text, come back unchanged and equal the number the script
// reads from that text.
TEST_F(ValuesTest, IntegersGoInAndComeBackWholeUpToInt64) {
  const struct {
    int64_t value;
    const char *written;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {(int64_t(1) << 30) - 1, "1073741823"},  // the largest handle that holds the integer itself
      {int64_t(1) << 30, "1073741824"},
      {-(int64_t(1) << 30) - 1, "-1073741825"},
      {(int64_t(1) << 62) - 1, "4611686018427387903"},  // the largest fixnum
      {int64_t(1) << 62, "4611686018427387904"},        // a bignum of two limbs
      {-(int64_t(1) << 62) - 1, "-4611686018427387905"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto &c : cases) {
    LUValue v = LUMakeInteger(ctx, c.value);
    EXPECT_EQ(lumo::testing::write(ctx, v), c.written);
    EXPECT_TRUE(LUIsInteger(ctx, v)) << c.written;
    EXPECT_EQ(LUGetInteger64(ctx, v), c.value) << c.written;
    // the script's own integer of that text is the same number
    LUDefine(ctx, read("made"), v);
    // exact? is asked as well because = alone would also accept an inexact number of equal value.
    EXPECT_EQ(run(std::string("(and (exact? made) (= made ") + c.written + "))"), "#t") << c.written;
    // A double cannot hold every int64_t. INT64_MAX becomes 2^63 here, so the library has to round
    // as the C++ cast does.
    EXPECT_EQ(LUGetReal(ctx, v), static_cast<double>(c.value)) << c.written;
  }
  // The narrower getter must still accept the lowest 32-bit value; its fallback on failure would
  // be 0, not INT32_MIN.
  EXPECT_EQ(LUGetInteger(ctx, LUMakeInteger(ctx, -2147483648LL)), INT32_MIN);
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ValuesTest, RealsAreDoublesAndEveryNumberReadsAsOne) {
  // The list covers a negative zero, a subnormal (-2.5e-310 is below the smallest normal double,
  // about 2.2e-308) and an infinity, which a conversion through text or a narrower type could
  // lose.
  const double reals[] = {0.5, -0.0, 1e300, -2.5e-310, std::numeric_limits<double>::infinity()};
  for (double d : reals) {
    LUValue v = LUMakeReal(ctx, d);
    EXPECT_TRUE(LUIsReal(ctx, v));
    EXPECT_FALSE(LUIsInteger(ctx, v));
    double back = LUGetReal(ctx, v);
    // The bytes are compared because == calls 0.0 and -0.0 equal.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;  // -0.0 keeps its sign
  }
  EXPECT_EQ(lumo::testing::write(ctx, LUMakeReal(ctx, -0.0)), "-0.0");
  // NaN is unequal even to itself, so it stays out of the table above and is tested with isnan.
  EXPECT_TRUE(std::isnan(LUGetReal(ctx, LUMakeReal(ctx, std::nan("")))));
  EXPECT_EQ(run("(exact? 1.0)"), "#f");
  // exact numbers become the nearest double, as exact->inexact makes them
  EXPECT_EQ(LUGetReal(ctx, eval("1/3")), 1.0 / 3);
  // 2^70 is a power of two and therefore exact as a double, although it is far past the range of
  // int64_t.
  EXPECT_EQ(LUGetReal(ctx, eval("(expt 2 70)")), std::ldexp(1.0, 70));
  // 10^400 exceeds the largest double, about 1.8e308. It becomes an infinity with the number's
  // sign, and the empty error list checked below shows that this counts as a normal result.
  EXPECT_EQ(LUGetReal(ctx, eval("(- (expt 10 400))")), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ValuesTest, BooleansCharactersAndSymbolsAreTheScriptsOwn) {
  // Any nonzero int means true, as in C: 7 has to give the very #t of the script.
  EXPECT_TRUE(LUEq(ctx, LUMakeBoolean(ctx, 7), eval("#t")));
  EXPECT_EQ(LUGetBoolean(ctx, eval("#t")), 1);
  EXPECT_EQ(LUGetBoolean(ctx, eval("#f")), 0);
  // The code points stand at the edges of the valid ranges: 0xd7ff and 0xe000 enclose the
  // surrogates, and 0x10ffff is the last one. The values just outside are refused in
  // AWrongValueOrHandleIsReportedAndGivesTheFallback.
  for (uint32_t ch : {0u, 0x61u, 0x3bbu, 0xd7ffu, 0xe000u, 0x1f422u, 0x10ffffu}) {
    LUValue v = LUMakeCharacter(ctx, ch);
    EXPECT_TRUE(LUIsCharacter(ctx, v));
    EXPECT_EQ(LUGetCharacter(ctx, v), ch);
    LUDefine(ctx, read("made"), v);
    EXPECT_EQ(run("(char->integer made)"), std::to_string(ch));
  }
  // a symbol is the one the reader gives for its name, case and all; any
  // text is a name
  EXPECT_TRUE(LUEq(ctx, LUMakeSymbol(ctx, "client-walk"), read("client-walk")));
  EXPECT_FALSE(LUEq(ctx, LUMakeSymbol(ctx, "Walk"), read("walk")));
  // A name with a space, or an empty one, is written between bars; without them the text would not
  // read back as that one symbol.
  EXPECT_EQ(lumo::testing::write(ctx, LUMakeSymbol(ctx, "a b")), "|a b|");
  EXPECT_EQ(lumo::testing::write(ctx, LUMakeSymbol(ctx, "")), "||");
  char name[16];
  // The bars belong to the written form only: the name itself is the three bytes of "a b".
  EXPECT_EQ(LUGetSymbol(ctx, read("|a b|"), name, sizeof name), 3u);
  EXPECT_STREQ(name, "a b");
  EXPECT_TRUE(errors().empty()) << errorText();
}

// "亀の歩み" (a tortoise's walk): 4 characters of 2 bytes in CP932, 3 in UTF-8
const char kWalkCp932[] = "\x8b\x54\x82\xcc\x95\xe0\x82\xdd";
const char kWalkUtf8[] = "\xe4\xba\x80\xe3\x81\xae\xe6\xad\xa9\xe3\x81\xbf";

// One set of texts for each encoding. The tests find character boundaries with walk.size() / 4, so
// walk must be four characters of equal byte length. bad must start with exactly one good byte,
// since the expected message names byte 1, counted from zero.
struct Encoded {
  int encoding;
  const char *walk;
  const char *bad;  // not text of the encoding
  const char *name;
};

// Runs each test once per Encoded parameter, in a context of that encoding.
class ValuesEncodingTest : public LumoTest, public ::testing::WithParamInterface<Encoded> {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    // The base SetUp has already made a context in ctx. It is destroyed before the handle is
    // overwritten, as nothing else here would still refer to it.
    LUDestroyContext(ctx);
    ctx = LUCreateContextWithEncoding(GetParam().encoding);
    ASSERT_NE(ctx, 0u);
  }
  // Reads v through a buffer of size bytes and stores in length what LUGetString returned, which
  // is the full length even when the text is cut. A size of 0 passes a null buffer, which only
  // measures.
  std::string text(LUValue v, uint32_t size, uint32_t *length) {
    // The filling of 'X' makes a missing terminator visible: the text returned would then run on
    // with X's.
    std::string buffer(size, 'X');
    *length = LUGetString(ctx, v, size ? &buffer[0] : nullptr, size);
    return size ? std::string(buffer.c_str()) : "";
  }
};

TEST_P(ValuesEncodingTest, StringsAreTextOfTheContextsEncoding) {
  const std::string walk = GetParam().walk;
  LUValue s = LUMakeString(ctx, walk.c_str());
  ASSERT_TRUE(LUIsString(ctx, s));
  LUDefine(ctx, read("made"), s);
  // The script sees Unicode code points, so the expected numbers are the same for both encodings
  // although the bytes differ.
  EXPECT_EQ(run("(map char->integer (string->list made))"), "(20096 12398 27497 12415)");
  // substr(walk.size() / 4) drops the first character, 2 of 8 bytes in CP932 and 3 of 12 in UTF-8,
  // leaving the three characters that string-set! did not touch.
  EXPECT_EQ(run("(begin (string-set! made 0 #\\a) made)"), "\"a" + walk.substr(walk.size() / 4) + "\"");  // mutable
  uint32_t length = 0;
  EXPECT_EQ(text(eval("made"), 64, &length), "a" + walk.substr(walk.size() / 4));
  // One byte for the a and three quarters of the old text: 1 + 6 = 7 in CP932, 1 + 9 = 10 in
  // UTF-8.
  EXPECT_EQ(length, 1 + walk.size() * 3 / 4);
  // measured with no buffer; cut between characters, never inside one
  LUValue whole = LUMakeString(ctx, walk.c_str());
  EXPECT_EQ(text(whole, 0, &length), "");
  EXPECT_EQ(length, walk.size());
  const size_t one = walk.size() / 4;
  // The terminator takes one of the bytes. In CP932 a buffer of 4 leaves 3, enough for one
  // character of 2 bytes but not for two; in UTF-8 a buffer of 6 leaves 5, again room for one.
  EXPECT_EQ(text(whole, one * 2, &length), walk.substr(0, one));  // room for 1.x characters
  EXPECT_EQ(length, walk.size());
  // One byte more fits two characters and the NUL exactly, 5 bytes in CP932 and 7 in UTF-8.
  EXPECT_EQ(text(whole, one * 2 + 1, &length), walk.substr(0, one * 2));
  // A buffer of one byte has room for the terminator alone.
  EXPECT_EQ(text(whole, 1, &length), "");
  // a character the encoding has no bytes for is '?', U+0000 a NUL inside the length
  char bytes[8];
  // With a NUL inside the text, only the returned length tells where it ends; strlen would stop
  // after the a. The memcmp below covers 4 bytes to include the terminator.
  EXPECT_EQ(LUGetString(ctx, eval("(string #\\a #\\null #\\b)"), bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::memcmp(bytes, "a\0b", 4), 0);
  EXPECT_EQ(text(eval("(string (integer->char #x1f422))"), 8, &length),
            GetParam().encoding == LU_ENCODING_CP932 ? "?" : "\xf0\x9f\x90\xa2");
  // symbols keep the same bytes
  LUValue symbol = LUMakeSymbol(ctx, walk.c_str());
  // LUEq tests identity, so LUMakeSymbol and the reader must arrive at one symbol object from the
  // same bytes.
  EXPECT_TRUE(LUEq(ctx, symbol, read(walk.c_str())));
  char name[32];
  EXPECT_EQ(LUGetSymbol(ctx, symbol, name, sizeof name), walk.size());
  EXPECT_EQ(name, walk);
  EXPECT_TRUE(errors().empty()) << errorText();
  // bytes that are not text of the encoding make nothing
  EXPECT_TRUE(isFalse(LUMakeString(ctx, GetParam().bad)));
  EXPECT_TRUE(isFalse(LUMakeSymbol(ctx, GetParam().bad)));
  ASSERT_EQ(errors().size(), 2u);
  // The good a is byte 0, so the fault is at byte 1: in CP932 a lead byte with nothing after it,
  // in UTF-8 0xc0, which cannot occur in valid text.
  EXPECT_EQ(errors()[0], std::string("<api>:0: LUMakeString: byte 1 of the text is not ") + GetParam().name);
}

TEST_P(ValuesEncodingTest, ABigStringGoesBothWays) {
  std::string big;
  // 100000 copies of four characters make the 400000 that string-length reports, in 800000 bytes
  // of CP932 or 1200000 of UTF-8.
  for (int i = 0; i < 100000; ++i) big += GetParam().walk;
  LUValue s = LUMakeString(ctx, big.c_str());
  LUDefine(ctx, read("big"), s);
  EXPECT_EQ(run("(string-length big)"), "400000");
  uint32_t length = LUGetString(ctx, s, nullptr, 0);
  ASSERT_EQ(length, big.size());
  // The extra byte is for the terminator that LUGetString writes; resize drops it again so that
  // only the text is compared.
  std::string back(length + 1, '\0');
  EXPECT_EQ(LUGetString(ctx, s, &back[0], length + 1), length);
  back.resize(length);
  EXPECT_EQ(back, big);
  EXPECT_TRUE(errors().empty()) << errorText();
}

// The last argument names the test instances. It does not use Encoded::name because GoogleTest
// allows only letters, digits and underscores there, and "UTF-8" has a hyphen.
INSTANTIATE_TEST_SUITE_P(Encodings, ValuesEncodingTest,
                         ::testing::Values(Encoded{LU_ENCODING_CP932, kWalkCp932, "a\x81", "CP932"},
                                           Encoded{LU_ENCODING_UTF8, kWalkUtf8, "a\xc0\xaf", "UTF-8"}),
                         [](const auto &info) { return info.param.encoding == LU_ENCODING_UTF8 ? "UTF8" : "CP932"; });

TEST_F(ValuesTest, ListsAndVectorsAreBuiltFromHandlesAndTakenApartByIndex) {
  LUValue inner[] = {LUMakeInteger(ctx, 2), LUMakeReal(ctx, 3.5)};
  // A count of 0 with a null array is valid and gives the empty list; only a count above 0 needs
  // an array.
  LUValue vectorItems[] = {LUMakeList(ctx, 2, inner), LUMakeBoolean(ctx, 1), LUMakeList(ctx, 0, nullptr)};
  LUValue items[] = {LUMakeInteger(ctx, INT64_MAX), LUMakeString(ctx, "s"), LUMakeSymbol(ctx, "sym"),
                     LUMakeVector(ctx, 3, vectorItems), LUMakeCharacter(ctx, 'c'), LUMakeVector(ctx, 0, nullptr)};
  LUValue list = LUMakeList(ctx, 6, items);
  EXPECT_EQ(lumo::testing::write(ctx, list), "(9223372036854775807 \"s\" sym #((2 3.5) #t ()) #\\c #())");
  EXPECT_TRUE(LUIsList(ctx, list));
  ASSERT_EQ(LUListLength(ctx, list), 6);
  // Identity holds here even for the string and the large integer, so the list contains the very
  // objects behind the handles and not copies of them.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(LUEq(ctx, LUListRef(ctx, list, i), items[i])) << i;
  LUValue vector = LUListRef(ctx, list, 3);
  ASSERT_EQ(LUVectorLength(ctx, vector), 3);
  LUValue nested = LUVectorRef(ctx, vector, 0);
  EXPECT_EQ(LUListLength(ctx, nested), 2);
  EXPECT_EQ(LUGetReal(ctx, LUListRef(ctx, nested, 1)), 3.5);
  EXPECT_EQ(LUListLength(ctx, LUVectorRef(ctx, vector, 2)), 0);
  EXPECT_EQ(LUVectorLength(ctx, LUListRef(ctx, list, 5)), 0);
  // the script can change what it was given: a new list, a new vector
  LUDefine(ctx, read("made"), list);
  // The vector is changed through the list and then fetched from it again, so the printed result
  // shows the x that replaced #t at index 1.
  EXPECT_EQ(run("(begin (vector-set! (list-ref made 3) 1 'x) (set-car! made 0) (list-ref made 3))"), "#((2 3.5) x ())");
  EXPECT_EQ(lumo::testing::write(ctx, LUMakePair(ctx, items[2], LUMakeInteger(ctx, 1))), "(sym . 1)");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ValuesTest, ApplyTakesAnyNumberOfArguments) {
  LUValue args[] = {LUMakeInteger(ctx, 1), LUMakeString(ctx, "two"), LUMakeSymbol(ctx, "three")};
  EXPECT_EQ(lumo::testing::write(ctx, LUApply(ctx, eval("list"), 3, args)), "(1 \"two\" three)");
  EXPECT_EQ(lumo::testing::write(ctx, LUApply(ctx, eval("(lambda () 'none)"), 0, nullptr)), "none");
  // The count decides how much of the array is used: with 1, + gets only the integer 1 and the
  // strings after it are ignored.
  EXPECT_EQ(LUGetInteger(ctx, LUApply(ctx, eval("+"), 1, args)), 1);
  EXPECT_TRUE(errors().empty()) << errorText();
  // Three failures in a row: too many arguments, a count of 1 without an array, and a string in
  // place of a procedure. Errors are not cleared between them, so the vector compared below
  // depends on this order.
  EXPECT_TRUE(isFalse(LUApply(ctx, eval("car"), 3, args)));
  EXPECT_TRUE(isFalse(LUApply(ctx, eval("list"), 1, nullptr)));
  EXPECT_TRUE(isFalse(LUApply(ctx, args[1], 0, nullptr)));
  EXPECT_EQ(errors(), (std::vector<std::string>{"<api>:0: wrong number of arguments to car: expected 1, got 3",
                                                "<api>:0: LUApply: arguments is NULL",
                                                "<api>:0: LUApply: not a procedure: \"two\""}));
}

TEST_F(ValuesTest, ValuesBuiltWhileTheCollectorMovesEverythingStayWhole) {
  // In this mode collections happen while the values are being built, so an object that only a
  // handle or a half-built list keeps alive would be lost or left with an old address.
  lumo::testing::setGcStress(ctx, true);
  std::vector<LUValue> items;
  for (int i = 0; i < 200; ++i) {
    // Integers from 2^62 up no longer fit a fixnum, so both members of the pair are objects on the
    // heap that the collector has to follow.
    LUValue pair[] = {LUMakeInteger(ctx, (int64_t(1) << 62) + i), LUMakeReal(ctx, i + 0.5)};
    items.push_back(i % 2 ? LUMakeList(ctx, 2, pair) : LUMakeVector(ctx, 2, pair));
  }
  // By now items holds 200 handles, the oldest of which has lived through all the allocations
  // since; each must still lead to its own list or vector.
  LUValue list = LUMakeList(ctx, static_cast<uint32_t>(items.size()), items.data());
  lumo::testing::setGcStress(ctx, false);
  LUDefine(ctx, read("made"), list);
  // The script rebuilds each element from its index, a list for odd i and a vector for even i as
  // in the loop above, and compares with equal?. It returns the count, 200, or (wrong i) for the
  // first element that differs.
  EXPECT_EQ(run("(let loop ((l made) (i 0)) (cond ((null? l) i)"
                " ((equal? (car l) ((if (odd? i) list vector) (+ (expt 2 62) i) (+ i 0.5))) (loop (cdr l) (+ i 1)))"
                " (else (list 'wrong i))))"),
            "200");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ValuesTest, EachPredicateAnswersForItsTypeOnly) {
  LUDefine(ctx, read("host"), LUMakeCallBackPrimitive(ctx, [](void *, LUContext c, LUValue) { return LUMakeBoolean(c, 0); }, nullptr));
  // Each type has its own bit, so a case can state the full set of predicates that must say yes.
  // For example '(1 2) is LIST | PAIR, while '() is only LIST and '(1 . 2) only PAIR.
  enum { INT = 1, REAL = 2, BOOL = 4, CHAR = 8, STR = 16, SYM = 32, LIST = 64, VEC = 128, PROC = 256, PAIR = 512 };
  const struct {
    const char *value;
    int types;
  } cases[] = {
      {"5", INT | REAL},       {"(expt 2 70)", INT | REAL}, {"1/2", REAL},       {"2.0", REAL},
      {"#f", BOOL},            {"#\\a", CHAR},              {"\"s\"", STR},      {"'s", SYM},
      {"'()", LIST},           {"'(1 2)", LIST | PAIR},     {"'(1 . 2)", PAIR},  {"#(1)", VEC},
      {"car", PROC},           {"host", PROC},              {"(lambda () 1)", PROC},
      {"(let ((l (list 1 2))) (set-cdr! (cdr l) l) l)", PAIR},  // circular: no list
  };
  using Test = unsigned char(LUCALL *)(LUContext, LUValue);
  // LUIsReal answers for any number in the table, LUIsInteger for exact integers only: 1/2 and 2.0
  // are both REAL without INT.
  const std::pair<int, Test> tests[] = {{INT, LUIsInteger}, {REAL, LUIsReal},   {BOOL, LUIsBoolean},
                                        {CHAR, LUIsCharacter}, {STR, LUIsString}, {SYM, LUIsSymbol},
                                        {LIST, LUIsList},   {VEC, LUIsVector},   {PROC, LUIsProcedure},
                                        {PAIR, LUIsPair}};
  for (const auto &c : cases) {
    LUValue v = eval(c.value);
    // Every predicate is tried on every value, so a wrong yes fails as well as a wrong no. The !=
    // 0 turns both sides into bool before they are compared.
    for (const auto &t : tests) EXPECT_EQ(t.second(ctx, v) != 0, (c.types & t.first) != 0) << c.value << " type " << t.first;
  }
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(ValuesTest, AWrongValueOrHandleIsReportedAndGivesTheFallback) {
  // Starts with text in it so that the case "string of a symbol" can prove that a failed
  // LUGetString with a buffer leaves an empty string there.
  char buffer[8] = "full";
  LUValue stale = eval("(list 1)");
  // The variable keeps the number of a released handle. The stale item case expects it to be told
  // apart from 0x12345670, which never was a handle.
  LURelease(ctx, stale);
  LUValue badItems[] = {LUMakeInteger(ctx, 1), stale};
  // Each call must give the fallback of its kind: 0 from the getters, -1 from the lengths, #f from
  // whatever returns a value. The integer cases sit one past each end of int64_t, 2^63 and -2^63 -
  // 1. In a dotted list an index that reaches the tail counts as out of range, while asking for
  // the length is an error about the list.
  const struct {
    const char *what;
    std::function<bool()> call;
    const char *message;
  } cases[] = {
      {"int64 of a float", [&] { return LUGetInteger64(ctx, eval("2.0")) == 0; }, "LUGetInteger64: not an integer: 2.0"},
      {"int64 past the top", [&] { return LUGetInteger64(ctx, eval("(expt 2 63)")) == 0; },
       "LUGetInteger64: integer out of the range of int64_t: 9223372036854775808"},
      {"int64 past the bottom", [&] { return LUGetInteger64(ctx, eval("(- -1 (expt 2 63))")) == 0; },
       "LUGetInteger64: integer out of the range of int64_t: -9223372036854775809"},
      {"int64 of a long bignum", [&] { return LUGetInteger64(ctx, eval("(expt 3 100)")) == 0; },
       "LUGetInteger64: integer out of the range of int64_t: 515377520732011331036461129765621272702107522001"},
      {"real of a string", [&] { return LUGetReal(ctx, eval("\"1.5\"")) == 0.0; }, "LUGetReal: not a number: \"1.5\""},
      {"boolean of ()", [&] { return LUGetBoolean(ctx, eval("'()")) == 0; }, "LUGetBoolean: not a boolean: ()"},
      {"character of an integer", [&] { return LUGetCharacter(ctx, eval("97")) == 0; }, "LUGetCharacter: not a character: 97"},
      {"surrogate", [&] { return isFalse(LUMakeCharacter(ctx, 0xd800)); }, "LUMakeCharacter: not a Unicode scalar value: 55296"},
      {"past Unicode", [&] { return isFalse(LUMakeCharacter(ctx, 0x110000)); },
       "LUMakeCharacter: not a Unicode scalar value: 1114112"},
      {"string of a symbol", [&] { return LUGetString(ctx, read("s"), buffer, sizeof buffer) == 0 && !buffer[0]; },
       "LUGetString: not a string: s"},
      {"symbol of a string", [&] { return LUGetSymbol(ctx, eval("\"s\""), nullptr, 0) == 0; }, "LUGetSymbol: not a symbol: \"s\""},
      {"no buffer", [&] { return LUGetString(ctx, eval("\"s\""), nullptr, 4) == 0; }, "LUGetString: buffer is NULL"},
      {"NULL text", [&] { return isFalse(LUMakeString(ctx, nullptr)); }, "LUMakeString: text is NULL"},
      {"NULL name", [&] { return isFalse(LUMakeSymbol(ctx, nullptr)); }, "LUMakeSymbol: name is NULL"},
      {"NULL values", [&] { return isFalse(LUMakeList(ctx, 2, nullptr)); }, "LUMakeList: values is NULL"},
      {"stale item", [&] { return isFalse(LUMakeVector(ctx, 2, badItems)); },
       "LUMakeVector: stale value handle (released or of a destroyed context)"},
      {"made-up item", [&] { return isFalse(LUMakePair(ctx, 1, 0x12345670u)); }, "LUMakePair: not a value handle"},
      {"length of a dotted list", [&] { return LUListLength(ctx, eval("'(1 2 . 3)")) == -1; },
       "LUListLength: not a proper list: (1 2 . 3)"},
      {"length of a circular list", [&] { return LUListLength(ctx, eval("(let ((l (list 1))) (set-cdr! l l) l)")) == -1; },
       "LUListLength: circular list"},
      {"length of a vector as a list", [&] { return LUListLength(ctx, eval("#(1)")) == -1; }, "LUListLength: not a proper list: #(1)"},
      {"ref past the end", [&] { return isFalse(LUListRef(ctx, eval("'(1 2)"), 2)); }, "LUListRef: index out of range: 2"},
      {"ref into the tail", [&] { return isFalse(LUListRef(ctx, eval("'(1 . 2)"), 1)); }, "LUListRef: index out of range: 1"},
      {"ref of ()", [&] { return isFalse(LUListRef(ctx, eval("'()"), 0)); }, "LUListRef: index out of range: 0"},
      {"ref of a string", [&] { return isFalse(LUListRef(ctx, eval("\"ab\""), 0)); }, "LUListRef: not a list: \"ab\""},
      {"vector length of a list", [&] { return LUVectorLength(ctx, eval("'(1)")) == -1; }, "LUVectorLength: not a vector: (1)"},
      {"vector ref past the end", [&] { return isFalse(LUVectorRef(ctx, eval("#(1 2)"), 2)); },
       "LUVectorRef: index out of range: 2"},
      {"bad context", [&] { return isFalse(LUMakeInteger(ctx + 7, 1)); }, "LUMakeInteger: not a context handle"},
      {"type test of a bad handle", [&] { return LUIsString(ctx, 0) == 0; }, "LUIsString: not a value handle"},
  };
  for (const auto &c : cases) {
    // Cleared for each case, so the size of 1 below means that this call reported once, neither
    // silently failing nor reporting twice.
    errors().clear();
    EXPECT_TRUE(c.call()) << c.what;
    ASSERT_EQ(errors().size(), 1u) << c.what << "\n" << errorText();
    EXPECT_EQ(errors()[0], std::string("<api>:0: ") + c.message) << c.what;
  }
  errors().clear();
  // After all these failures the same context must still evaluate, without a new error.
  EXPECT_EQ(run("'still-usable"), "still-usable");
  EXPECT_TRUE(errors().empty()) << errorText();
}

// The primitive behind (points n): a list of n vectors #(i "point i"),
// made from values the callback asks for; handles it does not return die with it.
LUValue LUCALL points(void *, LUContext c, LUValue args) {
  // args is the whole argument list, so the first argument can be taken by index as well as with
  // LUGetCar.
  const int64_t n = LUGetInteger64(c, LUListRef(c, args, 0));
  std::vector<LUValue> items;
  for (int64_t i = 0; i < n; ++i) {
    const std::string label = "point " + std::to_string(i);
    LUValue fields[] = {LUMakeInteger(c, i), LUMakeString(c, label.c_str())};
    // The vector refers to both fields, so their handles are not needed after this; only the
    // handle in items is used again.
    items.push_back(LUMakeVector(c, 2, fields));
  }
  // For n = 0 items is empty and data() may be null, which LUMakeList accepts with a count of 0.
  return LUMakeList(c, static_cast<uint32_t>(items.size()), items.data());
}

TEST_F(ValuesTest, ValuesMadeInsideACallbackLiveAsLongAsItsScope) {
  LUDefine(ctx, read("points"), LUMakeCallBackPrimitive(ctx, points, nullptr));
  EXPECT_EQ(run("(points 2)"), "(#(0 \"point 0\") #(1 \"point 1\"))");
  // Taken after a first call of points, so that the comparison below sees only what the loop adds.
  const size_t before = lumo::testing::heapStats(ctx).handles;
  // Each (points 5) makes at least 16 handles: two fields and a vector for each of five points,
  // and the list. Element 4 starts with the number 4, so 300 rounds add up to 1200.
  EXPECT_EQ(run("(let loop ((i 0) (sum 0)) (if (= i 300) sum"
                " (loop (+ i 1) (+ sum (vector-ref (list-ref (points 5) 4) 0)))))"),
            "1200");
  // If handles outlived their callback, the loop would leave thousands behind; a margin of 2 holds
  // only when each scope gives its own back.
  EXPECT_LE(lumo::testing::heapStats(ctx).handles, before + 2);
  EXPECT_TRUE(errors().empty()) << errorText();
}

// The integer is read only for its check: an argument of another type makes LUGetInteger report an
// error. The callback itself takes no notice and returns #f as usual, yet the script's call must
// end with that error.
LUValue LUCALL walk(void *, LUContext c, LUValue args) {
  LUGetInteger(c, LUListRef(c, args, 0));
  return LUMakeBoolean(c, 0);
}

// Walks after a call into the library, which runs code of its own first.
LUValue LUCALL walkAfterEval(void *, LUContext c, LUValue args) {
  // This evaluation sets its own position and runs its own procedure in the same context. The
  // error that walk causes afterwards must still be blamed on the script's call of
  // walk-after-eval.
  LURelease(c, LUEval(c, LUReadFromString(c, "(+ 1 2)")));
  return walk(nullptr, c, args);
}

// Returns a number that no library call handed out, to see the result of a primitive checked like
// any other handle.
LUValue LUCALL badResult(void *, LUContext, LUValue) { return 0x12345670u; }

TEST_F(ValuesTest, AnErrorOfTheHostsCallNamesTheScriptsCallAndTheProcedure) {
  std::ofstream("lumo_values_walks.lsc", std::ios::binary)
      << "(define (to-the-pond)\n  (client-walk 'fast 10)\n  'arrived)\n"
         "(define (along points) (for-each client-walk points))\n"
         "(define (last-step) (walk-after-eval 'slow))\n";
  // One primitive value is defined under two names below; the case with another-name therefore
  // expects client-walk in its message.
  LUValue primitive = LUMakeCallBackPrimitive(ctx, walk, nullptr);
  LUDefine(ctx, read("client-walk"), primitive);
  LUDefine(ctx, read("another-name"), primitive);  // the first name stays
  LUDefine(ctx, read("walk-after-eval"), LUMakeCallBackPrimitive(ctx, walkAfterEval, nullptr));
  LUDefine(ctx, read("bad-result"), LUMakeCallBackPrimitive(ctx, badResult, nullptr));
  ASSERT_FALSE(isFalse(LULoad(ctx, "lumo_values_walks.lsc"))) << errorText();
  // The file can go before the calls: the procedures are loaded, and the file name and lines in
  // the messages come from the load.
  std::remove("lumo_values_walks.lsc");
  const struct {
    const char *call;
    const char *message;
  } cases[] = {
      {"(to-the-pond)", "lumo_values_walks.lsc:2: client-walk: LUGetInteger: not an integer: fast"},
      {"(along '(1 x))", "lumo_values_walks.lsc:4: client-walk: LUGetInteger: not an integer: x"},
      {"(last-step)", "lumo_values_walks.lsc:5: walk-after-eval: LUGetInteger: not an integer: slow"},
      {"(list\n (another-name \"far\"))", "<string>:2: client-walk: LUGetInteger: not an integer: \"far\""},
      {"(bad-result)", "<string>:1: bad-result: the host's primitive returned an invalid value"},
  };
  // In (along '(1 x)) the walk over 1 succeeds and only x fails, so one error is expected there
  // too.
  for (const auto &c : cases) {
    errors().clear();
    EXPECT_TRUE(isFalse(eval(c.call))) << c.call;
    ASSERT_EQ(errors().size(), 1u) << c.call << "\n" << errorText();
    EXPECT_EQ(errors()[0], c.message) << c.call;
  }
  // the host applying its own primitive: no script's call to blame
  errors().clear();
  // Two arguments are passed but walk looks only at the first. With no script running the position
  // is <api>:0, while the primitive's name still appears.
  EXPECT_TRUE(isFalse(LUApply2(ctx, primitive, read("fast"), read("fast"))));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<api>:0: client-walk: LUGetInteger: not an integer: fast");
  // a script's handler catches the host's bad result as any error of a primitive
  EXPECT_EQ(run("(guard (e (#t (error-object-message e))) (bad-result))"),
            "\"bad-result: the host's primitive returned an invalid value\"");
}

}  // namespace
