// The context's encoding: source is decoded into characters, and what goes
// back to the host (output, error lines) is encoded again, so a CP932 context
// hands the host the very bytes its script held. The texts here are spelled
// in bytes, whatever the compiler's own character set.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lumo_fixture.h"

namespace {

// "エラー" in CP932 and in UTF-8
const char kErrorCp932[] = "\x83\x47\x83\x89\x81\x5b";
const char kErrorUtf8[] = "\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc";
// "亀" (a tortoise)
const char kTortoiseCp932[] = "\x8b\x54";
const char kTortoiseUtf8[] = "\xe4\xba\x80";

struct Encoded {
  int encoding;
  const char *error, *tortoise;
};

class EncodingTest : public LumoTest, public ::testing::WithParamInterface<Encoded> {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    LUDestroyContext(ctx);
    ctx = LUCreateContextWithEncoding(GetParam().encoding);
    ASSERT_NE(ctx, 0u);
    lumo::testing::captureOutput(ctx, &output);
  }
  std::string all(const std::string &text) {
    return lumo::testing::write(ctx, lumo::testing::evalAll(ctx, text.data(), text.size()));
  }
};

TEST_P(EncodingTest, SourceTextBecomesCharactersAndGoesBackAsTheSameBytes) {
  const std::string error = GetParam().error, tortoise = GetParam().tortoise;
  // three characters, whatever their bytes; the same code points either way
  EXPECT_EQ(all("(list (string-length \"" + error + "\") (map char->integer (string->list \"" + error + "\")))"),
            "(3 (12456 12521 12540))");
  EXPECT_EQ(all("(string->utf8 \"" + error + "\")"), "#u8(227 130 168 227 131 169 227 131 188)");
  // output and symbols reach the host in the context's encoding
  all("(define " + tortoise + " \"" + error + "\") (display " + tortoise + ") (write '" + tortoise + ")");
  EXPECT_EQ(output, error + tortoise);
  LUValue symbol = LUReadFromString(ctx, tortoise.c_str());
  EXPECT_EQ(lumo::testing::write(ctx, LUEval(ctx, symbol)), "\"" + error + "\"");
  // and so does the error line, with a message and an irritant of the script
  errors().clear();
  all("(error \"" + error + "\" '" + tortoise + ")");
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], "<string>:1: " + error + " " + tortoise);
}

TEST_P(EncodingTest, ABytePastTheEncodingIsAReaderErrorWithItsLine) {
  const char *bad = GetParam().encoding == LU_ENCODING_CP932 ? "\x81 " : "\xc0\xaf";
  const char *name = GetParam().encoding == LU_ENCODING_CP932 ? "CP932" : "UTF-8";
  std::string text = std::string("(list 1\n 2\n \"") + bad + "\")";
  errors().clear();
  EXPECT_TRUE(isFalse(lumo::testing::evalAll(ctx, text.data(), text.size())));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  char expected[80];
  std::snprintf(expected, sizeof expected, "<string>:3: byte 0x%02x is not %s text", static_cast<unsigned char>(bad[0]), name);
  EXPECT_EQ(errors()[0], expected);
  // a file of such text names the file and the line
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("lumo_encoding_" + std::string(name) + ".scm");
  FILE *f = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  errors().clear();
  EXPECT_TRUE(isFalse(LULoad(ctx, file.string().c_str())));
  ASSERT_EQ(errors().size(), 1u) << errorText();
  EXPECT_EQ(errors()[0], file.string() + (expected + std::strlen("<string>")));
  std::filesystem::remove(file);
  EXPECT_EQ(all("(+ 1 2)"), "3") << "the context goes on";
}

TEST_P(EncodingTest, FileNamesAreTheSystemsWhateverTheEncoding) {
  // Linux names files in UTF-8: a script in either encoding finds the same file.
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::string name = (dir / "lumo_").string() + GetParam().tortoise + ".txt";
  all("(call-with-output-file \"" + name + "\" (lambda (p) (write 'ok p)))");
  std::filesystem::path onDisk = dir / (std::string("lumo_") + kTortoiseUtf8 + ".txt");
  EXPECT_TRUE(std::filesystem::exists(onDisk)) << errorText();
  EXPECT_EQ(all("(list (file-exists? \"" + name + "\") (with-input-from-file \"" + name + "\" read))"), "(#t ok)");
  std::filesystem::remove(onDisk);
  EXPECT_TRUE(errors().empty()) << errorText();
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, EncodingTest,
                         ::testing::Values(Encoded{LU_ENCODING_CP932, kErrorCp932, kTortoiseCp932},
                                           Encoded{LU_ENCODING_UTF8, kErrorUtf8, kTortoiseUtf8}));

TEST_F(LumoTest, Cp932HasHalfWidthKanaAndWritesWhatItLacksAsAQuestionMark) {
  // LUCreateContext is CP932: one byte for a half-width katakana
  std::string text = "(list (char->integer (string-ref \"\xb1\" 0)) (string-length \"a\xb1\x83\x47\"))";
  EXPECT_EQ(lumo::testing::write(ctx, lumo::testing::evalAll(ctx, text.data(), text.size())), "(65393 3)");
  eval("(begin (display (string #\\x3bb #\\xe9 #\\xff71 #\\a)) (write-char (integer->char #x1F422)))");
  EXPECT_EQ(output, "\x83\xc9?\xb1" "a?");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, AUtf8FileMayStartWithAByteOrderMark) {
  LUDestroyContext(ctx);
  ctx = LUCreateContextWithEncoding(LU_ENCODING_UTF8);
  std::filesystem::path file = std::filesystem::temp_directory_path() / "lumo_bom.scm";
  FILE *f = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("\xef\xbb\xbf(define bom 'read)\n", f);
  std::fclose(f);
  LULoad(ctx, file.string().c_str());
  std::filesystem::remove(file);
  EXPECT_EQ(lumo::testing::write(ctx, LUEval(ctx, LUReadFromString(ctx, "bom"))), "read");
  EXPECT_TRUE(errors().empty()) << errorText();
}

TEST_F(LumoTest, AnUnknownEncodingMakesNoContext) {
  errors().clear();
  EXPECT_EQ(LUCreateContextWithEncoding(7), 0u);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "<api>:0: LUCreateContextWithEncoding: unknown encoding 7");
}

}  // namespace
