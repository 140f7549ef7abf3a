// INTERNAL to the platform layer: texts between the code pages the layer
// knows (932, the system's own, and UTF-8) and UTF-16, through iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelm::platform {

// The iconv name of a code page the layer converts (CP_ACP is 932, as the
// layer's texts are); null for any other.
const char* CodePageName(unsigned codePage);

// `size` bytes of the code page as UTF-16. A byte that is no character
// becomes U+FFFD, or, when `strict`, the whole conversion fails.
std::optional<std::u16string> ToUtf16(const char* codePage, const char* bytes, std::size_t size, bool strict);

// UTF-16 as code page 932; a character it cannot hold becomes '?'.
std::string Utf16ToCp932(const char16_t* text, std::size_t length);

// UTF-16 as UTF-8; a lone half of a surrogate pair becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, std::size_t length);

// A code page 932 text as UTF-8, for the host's own window: a byte that is
// no character is shown as U+FFFD, not dropped.
std::string Cp932ToUtf8(const std::string& text);

}  // namespace kelm::platform
