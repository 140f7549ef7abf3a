// Code page 932 to UTF-16 and back: MultiByteToWideChar, and MessageBoxW,
// whose texts reach the host as code page 932.
#include <windows.h>

#include <string>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class CodePageTest : public PlatformTest {};

// The source is compiled to code page 932, so narrow literals are its bytes.
const char kTitle[] = "Lumo エラー";

TEST_F(CodePageTest, MultiByteToWideCharConvertsCodePage932) {
  WCHAR wide[32];
  const std::u16string expected = u"Lumo エラー";
  // -1: the terminating zero is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(932, 0, kTitle, -1, nullptr, 0), static_cast<int>(expected.size()) + 1);
  ASSERT_EQ(MultiByteToWideChar(932, 0, kTitle, -1, wide, 32), static_cast<int>(expected.size()) + 1);
  EXPECT_EQ(std::u16string(wide), expected);
  // The ANSI code page of the layer is 932; 0x5C is the backslash, as on the system.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\\\x82\xa0", 4, wide, 32), 3);
  EXPECT_EQ(std::u16string(wide, 3), u"a\\あ");
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE3\x81\x82", 3, wide, 32), 1);
  EXPECT_EQ(wide[0], u'あ');
}

TEST_F(CodePageTest, MultiByteToWideCharRefusesWhatItCannotDo) {
  WCHAR wide[4];
  const char invalid[] = "a\x82";  // a lead byte with nothing after it
  struct Case {
    const char* what;
    UINT codePage;
    DWORD flags;
    const char* bytes;
    int size;
    int room;
    DWORD error;
  } cases[] = {
      {"too small a buffer", 932, 0, kTitle, -1, 4, ERROR_INSUFFICIENT_BUFFER},
      {"an invalid byte, strictly", 932, MB_ERR_INVALID_CHARS, invalid, 2, 4, ERROR_NO_UNICODE_TRANSLATION},
      {"a code page the layer does not know", 1252, 0, "a", 1, 4, ERROR_INVALID_PARAMETER},
      {"no bytes", 932, 0, "a", 0, 4, ERROR_INVALID_PARAMETER},
      {"an unknown flag", 932, 0x100, "a", 1, 4, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.bytes, c.size, wide, c.room), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Without the flag the byte is shown as the replacement character.
  ASSERT_EQ(MultiByteToWideChar(932, 0, invalid, 2, wide, 4), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"a\uFFFD");
}

TEST_F(CodePageTest, WideCharToMultiByteWritesUtf8AndCodePage932) {
  const char16_t text[] = u"Lumo エラー \U0001F422";
  char bytes[64];
  const std::string utf8(reinterpret_cast<const char*>(u8"Lumo エラー \U0001F422"));
  // -1: the terminating zero is converted and counted; a pair is one character.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), static_cast<int>(utf8.size()) + 1);
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, 64, nullptr, nullptr), static_cast<int>(utf8.size()) + 1);
  EXPECT_EQ(std::string(bytes), utf8);
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, bytes, 64, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(bytes, 5), "a\xEF\xBF\xBD" "b") << "a lone half of a pair";
  // To 932: the source's narrow literals are its bytes.
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"エラー", 3, bytes, 64, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(bytes, 6), "エラー");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(CodePageTest, MessageBoxWHandsTheHostCodePage932) {
  kt::EnableTrace();
  const WCHAR text[] = u"テキスト \u00E9";  // é is not in code page 932
  const int answer = MessageBoxW(nullptr, text, u"Lumo エラー", MB_OK);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"text", nullptr, MB_OKCANCEL), IDOK);
  const std::vector<kt::MessageBoxRecord> boxes = kt::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, kTitle);
  EXPECT_EQ(boxes[0].text, "テキスト ?") << "a character code page 932 lacks becomes '?'";
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[1].type, UINT(MB_OKCANCEL));
  ASSERT_EQ(kt::Trace("MessageBoxW").size(), 2u);
  EXPECT_EQ(kt::Trace("MessageBoxW")[0].Text(2), kTitle);
  EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(0x999), u"text", u"title", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
