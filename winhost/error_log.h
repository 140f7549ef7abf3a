// The error log: one appended line per failure that reaches the entry point.
#pragma once

#include <string>

namespace kelmwapp {

// Formats printf-style and appends the text and a newline to fileName, opened
// for appending in text mode. Texts of any length are written whole. When the
// file cannot be opened nothing is written and nothing is reported.
void WriteLog(const std::string& fileName, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace kelmwapp
