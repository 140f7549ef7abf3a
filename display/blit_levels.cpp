// Which row loops the blits run: the processor's level is read once, with
// cpuid, and its table is the one every later blit uses.
#include "blit_rows.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kelmwdsp {
namespace blit_rows {

namespace {

#if defined(__i386__) || defined(__x86_64__)
bool HasSsse3() {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3);
}

// AVX2 needs the instructions and an operating system that saves the upper
// halves of the registers across a switch (XCR0's SSE and AVX state bits).
bool HasAvx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) || !(ecx & bit_AVX)) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2);
}
#else
bool HasSsse3() { return false; }
bool HasAvx2() { return false; }
#endif

const RowTable& TableOf(Level level) {
    switch (level) {
    case Level::ssse3:
        return Ssse3Rows();
    case Level::avx2:
        return Avx2Rows();
    case Level::onePixel:
        break;
    }
    return OnePixelRows();
}

struct Choice {
    Level level;
    const RowTable* rows;
};

Choice& Active() {
    static Choice choice{BestLevel(), &TableOf(BestLevel())};
    return choice;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
    case Level::ssse3:
        return "ssse3";
    case Level::avx2:
        return "avx2";
    case Level::onePixel:
        break;
    }
    return "one_pixel";
}

bool Supported(Level level) {
    switch (level) {
    case Level::ssse3:
        return HasSsse3();
    case Level::avx2:
        return HasAvx2();
    case Level::onePixel:
        break;
    }
    return true;
}

Level BestLevel() {
    Level best = Level::onePixel;
    for (Level level : allLevels)
        if (Supported(level)) best = level;
    return best;
}

const RowTable& ActiveRows() { return *Active().rows; }

Level ActiveLevel() { return Active().level; }

bool UseLevel(Level level) {
    if (!Supported(level)) return false;
    Active() = {level, &TableOf(level)};
    return true;
}

}  // namespace blit_rows
}  // namespace kelmwdsp
