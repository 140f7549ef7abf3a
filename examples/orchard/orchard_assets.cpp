// Makes Orchard's assets, the same bytes at every run: the field, the basket
// and the fruit as 24-bit BMP pictures (magenta is the key colour the game
// leaves undrawn), the catch and miss effects as synthesised 16-bit WAVE
// files, and the looping tune as a Standard MIDI File written note by note,
// with "S" and "E" text events marking the part that repeats.
//
// Usage: orchard_assets OUTPUT_FOLDER
//
// It includes nothing of the framework: the Windows build compiles it with
// the build machine's own compiler and runs it there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<unsigned char>;

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kKey{255, 0, 255};

struct Picture {
    int width, height;
    std::vector<Rgb> pixels;
    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = c;
    }
    // Pixels whose centre lies inside the ellipse.
    template <class Paint>
    void Ellipse(double cx, double cy, double rx, double ry, Paint paint) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double ex = (x + 0.5 - cx) / rx, ey = (y + 0.5 - cy) / ry;
                const double r = std::sqrt(ex * ex + ey * ey);
                if (r <= 1.0) paint(x, y, r, ex, ey);
            }
    }
};

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}
Rgb Mix(Rgb a, Rgb b, double t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)}; }

void PutLittle(Bytes& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void PutBig(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A bottom-up 24-bit BMP with rows padded to four bytes.
Bytes Bmp(const Picture& p) {
    const std::uint32_t rowBytes = (std::uint32_t(p.width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * p.height;
    Bytes out = {'B', 'M'};
    PutLittle(out, 54 + imageBytes, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 54, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, p.width, 4);
    PutLittle(out, p.height, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, 24, 2);
    PutLittle(out, 0, 4);
    PutLittle(out, imageBytes, 4);
    PutLittle(out, 2835, 4);
    PutLittle(out, 2835, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    for (int y = p.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < p.width; ++x) {
            const Rgb c = p.pixels[std::size_t(y) * p.width + x];
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

// A cheap, repeatable hash of a position, for leaves and grass.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The orchard at 640 x 480: a sky paling towards the hills, the crowns of
// the trees along the top from which the fruit falls, grass at the bottom.
Picture Field() {
    Picture p(640, 480, Rgb{0, 0, 0});
    const Rgb skyTop{88, 150, 220}, skyLow{190, 222, 240};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) p.at(x, y) = Mix(skyTop, skyLow, y / 420.0);
    // Two rows of hills far off.
    for (int x = 0; x < 640; ++x) {
        const int far = 330 + static_cast<int>(18 * std::sin(x / 70.0) + 9 * std::sin(x / 23.0 + 1));
        const int near = 372 + static_cast<int>(14 * std::sin(x / 95.0 + 2) + 6 * std::sin(x / 31.0));
        for (int y = far; y < 480; ++y) p.at(x, y) = Rgb{140, 178, 130};
        for (int y = near; y < 480; ++y) p.at(x, y) = Rgb{106, 160, 88};
    }
    // The grass the basket runs on.
    for (int y = 440; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool blade = Hash(x, y) % 7 == 0;
            p.at(x, y) = blade ? Rgb{58, 120, 44} : Mix(Rgb{84, 150, 60}, Rgb{64, 128, 48}, (y - 440) / 40.0);
        }
    // The trunks stand on the grass; the crowns hide their tops.
    for (int t = 0; t < 5; ++t) {
        const int cx = 64 + t * 128;
        for (int y = 40; y < 446; ++y) {
            const int half = 6 + (y > 400 ? (y - 400) / 12 : 0);
            for (int x = cx - half; x <= cx + half; ++x)
                p.Set(x, y, Mix(Rgb{118, 84, 52}, Rgb{78, 54, 34}, double(x - cx + half) / (2 * half)));
        }
    }
    for (int k = 0; k < 26; ++k) {
        const double cx = 12 + k * 25.0, cy = 30 + 22 * std::sin(k * 1.7);
        const double r = 34 + 10 * std::sin(k * 2.3);
        p.Ellipse(cx, cy, r, r * 0.8, [&](int x, int y, double d, double, double) {
            const Rgb leaf = Hash(x, y) % 5 == 0 ? Rgb{70, 140, 56} : Rgb{48, 112, 44};
            p.at(x, y) = Mix(leaf, Rgb{30, 78, 32}, (d - 0.7) / 0.3);
        });
    }
    return p;
}

// The basket, 64 x 32: woven bands of light and dark straw, a rim on top.
Picture Basket() {
    Picture p(64, 32, kKey);
    for (int y = 6; y < 32; ++y) {
        // Narrower towards the bottom.
        const int inset = (y - 6) / 5;
        for (int x = inset; x < 64 - inset; ++x) {
            const bool weave = ((x / 6) + (y / 4)) % 2 == 0;
            Rgb c = weave ? Rgb{196, 146, 78} : Rgb{160, 110, 56};
            if (y % 4 == 0) c = Rgb{128, 86, 42};
            p.at(x, y) = c;
        }
    }
    for (int y = 2; y < 7; ++y)
        for (int x = 0; x < 64; ++x) p.at(x, y) = y == 2 || y == 6 ? Rgb{110, 72, 34} : Rgb{210, 164, 96};
    return p;
}

// The three fruits side by side, 24 x 24 each: apple, pear, plum.
Picture Fruit() {
    Picture p(72, 24, kKey);
    auto shade = [&](Rgb base, Rgb light, double d, double ex, double ey) {
        // Lit from the upper left.
        const double l = std::clamp(0.55 - 0.45 * ex - 0.45 * ey - 0.5 * d * d, 0.0, 1.0);
        return Mix(Mix(base, Rgb{0, 0, 0}, d * d * 0.35), light, l * 0.6);
    };
    // The apple: round, red, with a stem and a leaf.
    p.Ellipse(12, 14, 10, 9.5, [&](int x, int y, double d, double ex, double ey) {
        p.at(x, y) = shade(Rgb{200, 30, 36}, Rgb{255, 170, 150}, d, ex, ey);
    });
    for (int y = 1; y < 6; ++y) p.Set(12, y, Rgb{92, 60, 30});
    p.Ellipse(16, 4, 3.5, 2, [&](int x, int y, double, double, double) { p.at(x, y) = Rgb{60, 150, 50}; });
    // The pear: a small top over a wide bottom, yellow-green.
    const int pear = 24;
    auto pearBody = [&](int x, int y, double d, double ex, double ey) {
        p.at(x, y) = shade(Rgb{186, 196, 60}, Rgb{250, 250, 180}, d, ex, ey);
    };
    p.Ellipse(pear + 12, 16, 9, 7.5, pearBody);
    p.Ellipse(pear + 12, 8.5, 5.5, 6, pearBody);
    for (int y = 0; y < 4; ++y) p.Set(pear + 12 + (y == 0), y, Rgb{92, 60, 30});
    // The plum: an upright oval, deep purple, with a bloom line down its side.
    const int plum = 48;
    p.Ellipse(plum + 12, 13, 8.5, 10, [&](int x, int y, double d, double ex, double ey) {
        p.at(x, y) = shade(Rgb{96, 40, 120}, Rgb{210, 170, 230}, d, ex, ey);
    });
    for (int y = 6; y < 21; ++y) p.Set(plum + 14, y, Rgb{70, 26, 90});
    for (int y = 0; y < 4; ++y) p.Set(plum + 12, y, Rgb{92, 60, 30});
    return p;
}

// ---- Sound ------------------------------------------------------------------

constexpr int kRate = 22050;

// A mono 16-bit PCM WAVE file of the samples (-1 to 1).
Bytes Wave(const std::vector<double>& samples) {
    Bytes out = {'R', 'I', 'F', 'F'};
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    PutLittle(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);  // PCM
    PutLittle(out, 1, 2);  // mono
    PutLittle(out, kRate, 4);
    PutLittle(out, kRate * 2, 4);
    PutLittle(out, 2, 2);
    PutLittle(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLittle(out, data, 4);
    for (double s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
        PutLittle(out, static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

// A tone gliding from one frequency to another, with a quick attack and an
// exponential decay; harmonics add a little body.
void Tone(std::vector<double>& out, double seconds, double from, double to, double level, double harmonics) {
    const int n = static_cast<int>(seconds * kRate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        const double f = from * std::pow(to / from, t);
        phase += 2 * kPi * f / kRate;
        const double envelope = std::min(1.0, i / (0.004 * kRate)) * std::exp(-4.0 * t);
        const double wave = std::sin(phase) + harmonics * std::sin(2 * phase) + harmonics * 0.5 * std::sin(3 * phase);
        out.push_back(level * envelope * wave / (1 + 1.5 * harmonics));
    }
}

// A catch: two bright notes stepping up a fifth.
Bytes CatchSound() {
    std::vector<double> s;
    Tone(s, 0.07, 880, 900, 0.6, 0.2);
    Tone(s, 0.14, 1320, 1340, 0.6, 0.2);
    return Wave(s);
}

// A miss: a dull note sinking an octave, with more of its overtones.
Bytes MissSound() {
    std::vector<double> s;
    Tone(s, 0.35, 330, 150, 0.7, 0.8);
    return Wave(s);
}

// ---- Music ------------------------------------------------------------------

struct MidiEvent {
    std::uint32_t tick;
    int order;  // among events at one tick: ends of notes before starts
    Bytes bytes;
};

void PutVariable(Bytes& out, std::uint32_t value) {
    unsigned char groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n-- > 0) out.push_back(static_cast<unsigned char>(groups[n] | (n ? 0x80 : 0)));
}

// A small tune in C major at 132 beats a minute: a bar of bass alone, the
// loop start, eight bars of marimba over a walking bass, the loop end.
Bytes Tune() {
    constexpr int kBeat = 96;  // ticks per quarter note
    std::vector<MidiEvent> events;
    int order = 0;
    auto put = [&](std::uint32_t tick, int rank, Bytes bytes) { events.push_back({tick, rank * 100000 + order++, bytes}); };
    auto note = [&](int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity) {
        put(tick, 1, {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(key),
                      static_cast<unsigned char>(velocity)});
        put(tick + length, 0, {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(key), 0});
    };
    const std::uint32_t tempo = 60000000 / 132;
    put(0, 0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(tempo >> 16), static_cast<unsigned char>(tempo >> 8),
               static_cast<unsigned char>(tempo)});
    put(0, 0, {0xC0, 12});  // marimba
    put(0, 0, {0xC1, 32});  // acoustic bass
    put(0, 0, {0xB0, 7, 100});
    put(0, 0, {0xB1, 7, 110});

    // Chords by bar (root keys) and the melody as (beat in bar, key, length
    // in eighths) per bar.
    const int roots[8] = {48, 45, 41, 43, 48, 45, 41, 43};  // C Am F G C Am F G
    const int melody[8][8] = {
        {72, 76, 79, 76, 74, 72, 74, 76}, {76, 72, 69, 72, 71, 72, 74, 72},
        {69, 72, 77, 76, 74, 72, 74, 77}, {79, 77, 76, 74, 71, 74, 79, 74},
        {72, 76, 79, 84, 83, 79, 76, 79}, {81, 79, 76, 72, 76, 74, 72, 69},
        {77, 76, 74, 72, 69, 72, 74, 77}, {76, 74, 72, 71, 74, 71, 67, 0},
    };
    const std::uint32_t bar = 4 * kBeat, eighth = kBeat / 2;
    // The intro: the first bar's bass alone.
    for (int beat = 0; beat < 4; ++beat) note(1, beat * kBeat, kBeat - 8, 36 + (beat % 2 ? 7 : 0), 90);
    const std::uint32_t loopStart = bar;
    put(loopStart, 0, {0xFF, 0x01, 0x01, 'S'});
    for (int b = 0; b < 8; ++b) {
        const std::uint32_t at = loopStart + b * bar;
        const int root = roots[b] - 12;
        const int walk[4] = {root, root + 7, root + 12, root + 7};
        for (int beat = 0; beat < 4; ++beat) note(1, at + beat * kBeat, kBeat - 8, walk[beat], 92);
        for (int e = 0; e < 8; ++e)
            if (melody[b][e]) note(0, at + e * eighth, eighth - 4, melody[b][e], e % 2 ? 84 : 100);
    }
    const std::uint32_t loopEnd = loopStart + 8 * bar;
    put(loopEnd, 2, {0xFF, 0x01, 0x01, 'E'});
    put(loopEnd, 3, {0xFF, 0x2F, 0x00});

    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes track;
    std::uint32_t now = 0;
    for (const MidiEvent& e : events) {
        PutVariable(track, e.tick - now);
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    Bytes out = {'M', 'T', 'h', 'd'};
    PutBig(out, 6, 4);
    PutBig(out, 0, 2);  // format 0
    PutBig(out, 1, 2);
    PutBig(out, kBeat, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBig(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

bool Write(const std::string& name, const Bytes& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "orchard_assets: cannot create %s\n", name.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "orchard_assets: cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orchard_assets OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const bool ok = Write(folder + "OrchardField.bmp", Bmp(Field())) && Write(folder + "OrchardBasket.bmp", Bmp(Basket())) &&
                    Write(folder + "OrchardFruit.bmp", Bmp(Fruit())) && Write(folder + "OrchardCatch.wav", CatchSound()) &&
                    Write(folder + "OrchardMiss.wav", MissSound()) && Write(folder + "OrchardTune.mid", Tune());
    return ok ? 0 : 1;
}
