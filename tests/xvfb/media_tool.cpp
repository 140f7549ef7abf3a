// media_tool make DIR: writes tune.mid (a format 0 Standard MIDI File of a
// few piano notes) and beep.wav (half a second of a 440 Hz square wave,
// 16-bit mono at 22050 Hz) into DIR.
// media_tool peak FILE [FROM TO]: reads FILE as raw 16-bit little-endian
// samples (what SDL's disk audio driver writes), from the sample FROM to the
// sample before TO (default: all), and prints "samples N nonzero N peak N".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<unsigned char>& out, std::uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(little ? v >> (8 * i) : v >> (24 - 8 * i)));
}
void Put16(std::vector<unsigned char>& out, std::uint16_t v, bool little) {
  out.push_back(static_cast<unsigned char>(little ? v : v >> 8));
  out.push_back(static_cast<unsigned char>(little ? v >> 8 : v));
}

std::vector<unsigned char> Tune() {
  std::vector<unsigned char> track = {0x00, 0xC0, 0x00};  // piano on channel 0
  for (unsigned char note : {60, 64, 67, 72, 67, 64}) {
    const unsigned char on[] = {0x00, 0x90, note, 0x64, 0x83, 0x60, 0x80, note, 0x40};  // 480 ticks each
    track.insert(track.end(), std::begin(on), std::end(on));
  }
  const unsigned char end[] = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), std::begin(end), std::end(end));
  std::vector<unsigned char> file = {'M', 'T', 'h', 'd'};
  Put32(file, 6, false);
  Put16(file, 0, false);    // format 0
  Put16(file, 1, false);    // one track
  Put16(file, 480, false);  // ticks per quarter note
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  Put32(file, static_cast<std::uint32_t>(track.size()), false);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

std::vector<unsigned char> Beep() {
  const std::uint32_t rate = 22050, samples = rate / 2;
  std::vector<unsigned char> file = {'R', 'I', 'F', 'F'};
  Put32(file, 36 + samples * 2, true);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(file, 16, true);
  Put16(file, 1, true);  // PCM
  Put16(file, 1, true);  // mono
  Put32(file, rate, true);
  Put32(file, rate * 2, true);
  Put16(file, 2, true);
  Put16(file, 16, true);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  Put32(file, samples * 2, true);
  for (std::uint32_t i = 0; i < samples; ++i) Put16(file, (i * 440 * 2 / rate) % 2 ? 0x3000 : 0xD000, true);
  return file;
}

bool Write(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 3 ? argv[1] : "";
  if (command == "make") {
    const std::string dir = argv[2];
    return Write(dir + "/tune.mid", Tune()) && Write(dir + "/beep.wav", Beep()) ? 0 : 1;
  }
  if (command == "peak" && (argc == 3 || argc == 5)) {
    const unsigned long long from = argc == 5 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const unsigned long long to = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : ~0ull;
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    unsigned long long samples = 0, nonzero = 0, at = 0;
    int peak = 0;
    unsigned char pair[2];
    while (in.read(reinterpret_cast<char*>(pair), 2)) {
      if (at++ < from) continue;
      if (at > to) break;
      const int v = static_cast<std::int16_t>(pair[0] | pair[1] << 8);
      ++samples;
      nonzero += v != 0;
      peak = std::max(peak, std::abs(v));
    }
    std::printf("samples %llu nonzero %llu peak %d\n", samples, nonzero, peak);
    return 0;
  }
  std::fprintf(stderr, "usage: media_tool make DIR | media_tool peak FILE [FROM TO]\n");
  return 2;
}
