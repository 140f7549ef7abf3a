// Code page 932 on the web target. Emscripten's C library (musl) converts
// Shift_JIS, CP932's base, under the names SJIS and Shift_JIS but does not
// know the name CP932, which the layer and Lumo ask iconv for. The program is
// linked with --wrap=iconv_open, so every iconv_open of it comes here first.
#include <iconv.h>
#include <strings.h>

extern "C" iconv_t __real_iconv_open(const char* to, const char* from);

namespace {

const char* MuslName(const char* name) {
  return name && (strcasecmp(name, "CP932") == 0 || strcasecmp(name, "WINDOWS-31J") == 0) ? "SJIS" : name;
}

}  // namespace

extern "C" iconv_t __wrap_iconv_open(const char* to, const char* from) {
  return __real_iconv_open(MuslName(to), MuslName(from));
}
