// Text encodings: UTF-8, the form of all text inside the library, and code
// page 932, the demo's. CP932 is converted by the system: iconv on Linux,
// MultiByteToWideChar / WideCharToMultiByte on Windows. ASCII, the common case,
// passes through both without a call.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "internal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace lumo {

void appendUtf8(std::string &out, uint32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xc0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xe0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  }
}

namespace {

// The length of the UTF-8 sequence at p, 0 when it is not one (overlong
// forms, surrogates and code points past U+10FFFF included).
size_t utf8Length(const unsigned char *p, const unsigned char *end, uint32_t *code) {
  unsigned b = p[0];
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
  if (n == 0 || b > 0xf4 || static_cast<size_t>(end - p) < n) return 0;
  uint32_t c = b & (0x3f >> (n - 1));
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3f);
  }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  *code = c;
  return n;
}

bool ascii(const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

#ifdef _WIN32
constexpr UINT kCodePage = 932;

bool cp932ToUtf8(const char *s, size_t n, std::string &out, size_t *badAt) {
  // Character by character, so that the first bad byte is found: a lead byte
  // takes the byte after it.
  size_t i = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int len = IsDBCSLeadByteEx(kCodePage, b) ? 2 : 1;
    wchar_t w[2];
    if (static_cast<size_t>(len) > n - i ||
        MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, s + i, len, w, 2) != 1) {
      *badAt = i;
      return false;
    }
    appendUtf8(out, w[0]);
    i += len;
  }
  return true;
}

void utf8ToCp932(const std::string &in, std::string &out) {
  const char *p = in.data(), *end = p + in.size();
  while (p < end) {
    uint32_t ch = nextUtf8(p, end);
    if (ch < 0x80) {
      out += static_cast<char>(ch);
      continue;
    }
    char bytes[4];
    BOOL lossy = FALSE;
    wchar_t w = static_cast<wchar_t>(ch);
    int len = ch < 0x10000 ? WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof bytes, nullptr, &lossy) : 0;
    if (len <= 0 || lossy) {
      out += '?';
    } else {
      out.append(bytes, static_cast<size_t>(len));
    }
  }
}
#else
// One converter each way, opened at first use and kept for the process.
iconv_t converter(bool toUtf8) {
  static iconv_t decode = reinterpret_cast<iconv_t>(-1), encode = reinterpret_cast<iconv_t>(-1);
  iconv_t &cd = toUtf8 ? decode : encode;
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = toUtf8 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
  return cd;
}

bool cp932ToUtf8(const char *s, size_t n, std::string &out, size_t *badAt) {
  iconv_t cd = converter(true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *badAt = 0;
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(s);
  size_t left = n;
  char buf[4096];
  while (left > 0) {
    char *to = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &to, &room);
    out.append(buf, static_cast<size_t>(to - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      *badAt = static_cast<size_t>(in - s);
      return false;
    }
  }
  return true;
}

void utf8ToCp932(const std::string &text, std::string &out) {
  iconv_t cd = converter(false);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(text.data());
  size_t left = text.size();
  char buf[4096];
  while (left > 0) {
    char *to = buf;
    size_t room = sizeof buf;
    size_t r = cd == reinterpret_cast<iconv_t>(-1) ? static_cast<size_t>(-1) : iconv(cd, &in, &left, &to, &room);
    out.append(buf, static_cast<size_t>(to - buf));
    if (r == static_cast<size_t>(-1) && (cd == reinterpret_cast<iconv_t>(-1) || errno != E2BIG)) {
      // A character code page 932 has no bytes for: one '?' in its place.
      const char *p = in;
      nextUtf8(p, text.data() + text.size());
      left -= static_cast<size_t>(p - in);
      in = const_cast<char *>(p);
      out += '?';
    }
  }
}
#endif

}  // namespace

uint32_t nextUtf8(const char *&p, const char *end) {
  uint32_t code = 0xfffd;
  size_t n = utf8Length(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(end), &code);
  p += n ? n : 1;
  return n ? code : 0xfffd;
}

bool decodeText(Encoding e, const char *s, size_t n, std::string &utf8, size_t *badAt) {
  utf8.clear();
  if (ascii(s, n)) {
    utf8.assign(s, n);
    return true;
  }
  if (e == Encoding::CP932) return cp932ToUtf8(s, n, utf8, badAt);
  const auto *p = reinterpret_cast<const unsigned char *>(s), *end = p + n;
  for (const unsigned char *q = p; q < end;) {
    uint32_t code;
    size_t len = utf8Length(q, end, &code);
    if (!len) {
      *badAt = static_cast<size_t>(q - p);
      return false;
    }
    q += len;
  }
  utf8.assign(s, n);
  return true;
}

std::string encodeText(Encoding e, const std::string &utf8) {
  if (e == Encoding::UTF8 || ascii(utf8.data(), utf8.size())) return utf8;
  std::string out;
  out.reserve(utf8.size());
  utf8ToCp932(utf8, out);
  return out;
}

std::string decodeSource(Ctx &c, const char *s, size_t n, const std::string &name) {
  // The byte order mark some editors put before UTF-8 text is not part of it.
  if (c.encoding == Encoding::UTF8 && n >= 3 && std::memcmp(s, "\xef\xbb\xbf", 3) == 0) {
    s += 3;
    n -= 3;
  }
  std::string text;
  size_t bad = 0;
  if (decodeText(c.encoding, s, n, text, &bad)) return text;
  uint32_t line = 1;
  for (size_t i = 0; i < bad; ++i) line += s[i] == '\n';
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(s[bad]));
  throw Error{name + ":" + std::to_string(line) + ": byte 0x" + hex + " is not " +
              (c.encoding == Encoding::CP932 ? "CP932" : "UTF-8") + " text"};
}

// Whatever the context's encoding: names on Linux are UTF-8 by convention,
// and the ANSI file functions of Windows take the system's code page.
std::string systemName(Ctx &, const std::string &name) {
#ifdef _WIN32
  if (ascii(name.data(), name.size())) return name;
  int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &wide[0], n);
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
  return out;
#else
  return name;
#endif
}

bool regularFile(const std::string &systemName) {
  struct stat st;
  return stat(systemName.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

std::string readSourceFile(Ctx &c, const std::string &name, bool *opened) {
  // A device or a pipe could block or never end: only files are read.
  std::string system = systemName(c, name);
  *opened = false;
  if (!regularFile(system)) return {};
  std::string bytes = readFileText(system, opened);
  if (!*opened) return {};
  return decodeSource(c, bytes.data(), bytes.size(), name);
}

}  // namespace lumo
