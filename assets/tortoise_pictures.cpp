// Writes the tortoise's two walking pictures (tortoise_drawing.h) as 24-bit
// BMP files. The legs alternate between the two pictures.
//
// Usage: tortoise_pictures [output folder]   (default: the working directory)

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tortoise_drawing.h"

namespace {

using namespace tortoise_art;

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bottom-up 24-bit BMP with a BITMAPINFOHEADER, rows padded to four bytes.
std::vector<std::uint8_t> EncodeBmp(Canvas& c) {
    const std::uint32_t stride = (kSize * 24 + 31) / 32 * 4;
    const std::uint32_t imageBytes = stride * kSize;
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, headerBytes + imageBytes);
    Put32(out, 0);
    Put32(out, headerBytes);
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, kSize);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // no compression
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const Rgb p = c.at(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (std::uint32_t pad = kSize * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string();
    for (int frame = 0; frame < 2; ++frame) {
        Canvas picture = Draw(frame);
        const std::string path = folder + "Tortoise" + std::to_string(frame + 1) + ".bmp";
        if (!WriteFile(path, EncodeBmp(picture))) {
            std::fprintf(stderr, "tortoise_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
