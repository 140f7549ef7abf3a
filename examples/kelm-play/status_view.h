// What kelm-play's window shows: its name, the music file and what the
// music does, in a small bitmap font of its own (5 x 8 dots, printable
// ASCII; anything else is drawn as "?").
#pragma once

#include <cstddef>
#include <string>

#include "kelmidsp.h"

namespace kelmplay {

// Paints the whole image: file is the music's name as the file system has
// it (empty without music), state a word or two, sounds the WAVE files on
// the number keys.
void PaintStatus(kelmidsp::Image24& image, const std::string& file, const std::string& state, std::size_t sounds);

}  // namespace kelmplay
