#include "error_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kelmwapp {

void WriteLog(const std::string& fileName, const char* format, ...) {
    // Every text this system logs fits the small buffer; a longer one gets a
    // buffer of its own size rather than being cut inside a two-byte character.
    char small[256];
    std::vector<char> large;
    const char* text = small;

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    if (length < 0) return;

    std::FILE* file = std::fopen(fileName.c_str(), "a");
    if (!file) return;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

}  // namespace kelmwapp
