// Code pages. Implemented features:
//  [x] MultiByteToWideChar for 932 (CP_ACP is 932 here) and CP_UTF8, with
//      MB_ERR_INVALID_CHARS, a terminated input (-1) and the size query (0)
//  [x] WideCharToMultiByte to 932 and CP_UTF8, flags 0, a terminated input
//      (-1), the size query (0); a character 932 lacks becomes '?'
//  [ ] other code pages, MB_USEGLYPHCHARS, the default character arguments
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "desktop/calls_internal.h"
#include "kernel/codepage_internal.h"

namespace kelm::platform {
namespace {

// Converts all of `in` with iconv; on a sequence it cannot convert calls
// `bad`, which gives the bytes to put in its place (false: give up) and skips
// `skip` input bytes.
template <typename Bad>
bool Convert(const char* to, const char* from, const char* in, std::size_t size, std::string& out, Bad bad) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[512];
  char* src = const_cast<char*>(in);
  std::size_t left = size;
  bool ok = true;
  while (left > 0 && ok) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t result = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, dst);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      std::size_t skip = 1;
      ok = bad(out, skip);
      skip = std::min(skip, left);
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

const char* CodePageName(unsigned codePage) {
  switch (codePage) {
    case CP_ACP:
    case 932:
      return "CP932";
    case CP_UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

std::optional<std::u16string> ToUtf16(const char* codePage, const char* bytes, std::size_t size, bool strict) {
  std::string units;
  const bool ok = Convert("UTF-16LE", codePage, bytes, size, units, [strict](std::string& out, std::size_t&) {
    if (strict) return false;
    out.append("\xFD\xFF", 2);  // U+FFFD, little-endian
    return true;
  });
  if (!ok) return std::nullopt;
  std::u16string text(units.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                    (static_cast<unsigned char>(units[2 * i + 1]) << 8));
  }
  return text;
}

std::string Utf16ToCp932(const char16_t* text, std::size_t length) {
  std::string units;
  units.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    units.push_back(static_cast<char>(text[i] & 0xFF));
    units.push_back(static_cast<char>(text[i] >> 8));
  }
  std::string out;
  Convert("CP932", "UTF-16LE", units.data(), units.size(), out, [](std::string& o, std::size_t& skip) {
    o.push_back('?');
    skip = 2;  // one code unit
    return true;
  });
  return out;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone half of a pair
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Cp932ToUtf8(const std::string& text) {
  const std::optional<std::u16string> wide = ToUtf16("CP932", text.data(), text.size(), false);
  return wide ? Utf16ToUtf8(wide->data(), wide->size()) : text;
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int size, LPWSTR wide, int room) {
  if (auto fault = EnterCall("MultiByteToWideChar", {codePage, flags, bytes, size, static_cast<void*>(wide), room}))
    return Injected<int>(*fault);
  const char* name = CodePageName(codePage);
  if (!name || !bytes || size == 0 || size < -1 || room < 0 || (room > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~DWORD(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // -1: up to and with the terminating zero, which is converted too.
  const std::size_t length = size == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(size);
  std::optional<std::u16string> text = ToUtf16(name, bytes, length, flags & MB_ERR_INVALID_CHARS);
  if (!text) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const int count = static_cast<int>(text->size());
  if (room == 0) return count;
  if (count > room) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text->begin(), text->end(), wide);
  return count;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int size, LPSTR bytes, int room,
                               LPCSTR defaultChar, LPBOOL usedDefault) {
  if (auto fault = EnterCall("WideCharToMultiByte", {codePage, flags, static_cast<const void*>(wide), size,
                                                     static_cast<void*>(bytes), room}))
    return Injected<int>(*fault);
  const char* name = CodePageName(codePage);
  if (!name || !wide || size == 0 || size < -1 || room < 0 || (room > 0 && !bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0 || (codePage == CP_UTF8 && (defaultChar || usedDefault))) {
    SetLastError(flags != 0 ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t length = 0;
  if (size == -1) {
    while (wide[length]) ++length;
    ++length;  // the terminating zero is converted too
  } else {
    length = static_cast<std::size_t>(size);
  }
  const auto* units = reinterpret_cast<const char16_t*>(wide);
  const std::string text = codePage == CP_UTF8 ? Utf16ToUtf8(units, length) : Utf16ToCp932(units, length);
  const int count = static_cast<int>(text.size());
  if (room == 0) return count;
  if (count > room) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), bytes);
  return count;
}

}  // extern "C"
