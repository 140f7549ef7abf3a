// DirectDraw failures: the English sentence for each result code, and the
// exception that carries the failed step's text followed by that sentence.
#pragma once

#include <string>

#include <windows.h>

#include "kelm_exception.h"

namespace kelmwdsp {

// Never null; a code outside DirectDraw's table gives
// "Unrecognized error value.".
const char* ErrorText(HRESULT code);

class directdraw_error : public kelm_exception {
public:
    // The message is text directly followed by ErrorText(code).
    directdraw_error(const std::string& text, HRESULT code);
};

}  // namespace kelmwdsp
