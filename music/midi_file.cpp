#include "midi_file.h"

#include <cstring>
#include <queue>
#include <utility>

#include "kelm_exception.h"

namespace kelmwmid {
namespace {

// One event as read; its data stays in the caller's bytes.
struct Event {
    std::uint32_t delta = 0;
    std::uint8_t status = 0;
    std::uint8_t metaType = 0;
    std::size_t data = 0;  // offset of the first data byte
    std::uint32_t length = 0;
};

[[noreturn]] void Refuse(const char* message) { throw kelm_exception(message); }

[[noreturn]] void Truncated() {
    Refuse("不正なMIDIファイルです: データがファイルの途中で終わっています");
}

class Reader {
public:
    Reader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }

    // A four-byte tag at the position: bytes that differ from it are the
    // caller's "not this chunk" error, bytes that are merely missing a
    // truncated file.
    bool Tag(const char* tag) {
        std::size_t have = remaining() < 4 ? remaining() : 4;
        if (have == 0) Truncated();
        if (std::memcmp(bytes_ + pos_, tag, have) != 0) return false;
        if (have < 4) Truncated();
        pos_ += 4;
        return true;
    }

    std::uint8_t Peek() const {
        if (pos_ >= size_) Truncated();
        return bytes_[pos_];
    }

    std::uint8_t Byte() {
        std::uint8_t b = Peek();
        ++pos_;
        return b;
    }

    std::uint32_t BigEndian(int count) {
        if (remaining() < static_cast<std::size_t>(count)) Truncated();
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = (value << 8) | bytes_[pos_++];
        return value;
    }

    // At most four bytes: the fourth ends the quantity whatever its top bit.
    std::uint32_t Quantity() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = Byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    }

    void Skip(std::uint32_t count) {
        if (remaining() < count) Truncated();
        pos_ += count;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Reads one event at the reader's position. Running status is the track's,
// replaced by every channel status and left alone by the system ones.
Event ReadEvent(Reader& reader, std::uint8_t& runningStatus) {
    Event event;
    event.delta = reader.Quantity();
    if (reader.Peek() & 0x80) {
        event.status = reader.Byte();
        if (event.status < 0xF0) runningStatus = event.status;
    } else {
        event.status = runningStatus;
    }

    std::uint8_t s = event.status;
    if (s >= 0x80 && s <= 0xBF) {
        event.length = 2;
    } else if (s >= 0xC0 && s <= 0xDF) {
        event.length = 1;
    } else if (s >= 0xE0 && s <= 0xEF) {
        event.length = 2;
    } else {
        switch (s) {
        case 0xF0:
        case 0xF7:
            event.length = reader.Quantity();
            break;
        case 0xF1:
        case 0xF3:
            event.length = 1;
            break;
        case 0xF2:
            event.length = 2;
            break;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
            event.length = 0;
            break;
        case 0xFF:
            event.metaType = reader.Byte();
            event.length = reader.Quantity();
            break;
        default:
            Refuse("不正なイベントを発見しました");
        }
    }
    event.data = reader.position();
    reader.Skip(event.length);
    return event;
}

void PutWord(unsigned char* p, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(word >> (8 * i));
}

class Converter {
public:
    Converter(const unsigned char* bytes, MidiStreamData& out) : bytes_(bytes), out_(out) { NewBuffer(); }

    // Returns false once the end of the track has been written.
    bool Convert(const Event& e) {
        const unsigned char* data = bytes_ + e.data;
        if (e.status == 0xF0) {
            Write(e.delta, kEventLong + e.length + 1, data, e.length);
        } else if (e.status == 0xFF) {
            switch (e.metaType) {
            case 0x51:
                // A tempo without its three bytes carries no tempo.
                if (e.length < 3) return Skip(e.delta);
                Write(e.delta, kEventTempo + ((std::uint32_t{data[0]} << 16) | (data[1] << 8) | data[2]));
                break;
            case 0x2F:
                Write(e.delta, kEventNop);
                return false;
            case 0x01:
                if (e.length == 1 && data[0] == 'S') {
                    Write(e.delta, kEventNop);
                    NewBuffer();
                    out_.loopStart = out_.buffers.size() - 1;
                } else if (e.length == 1 && data[0] == 'E') {
                    Write(e.delta, kEventNop);
                    NewBuffer();
                    out_.loopEnd = out_.buffers.size() - 1;
                } else {
                    return Skip(e.delta);
                }
                break;
            default:
                return Skip(e.delta);
            }
        } else {
            std::uint32_t word = e.status;
            if (e.length == 1) word |= std::uint32_t{data[0]} << 8;
            if (e.length == 2) word |= (std::uint32_t{data[0]} << 8) | (std::uint32_t{data[1]} << 16);
            Write(e.delta, word);
        }
        return true;
    }

    // A track that stops without its end leaves no empty buffer behind; a
    // mark that pointed at it now points past the last buffer, which is
    // where it was.
    void Finish() {
        if (out_.buffers.back().empty()) out_.buffers.pop_back();
    }

private:
    void NewBuffer() { out_.buffers.emplace_back(); }

    bool Skip(std::uint32_t delta) {
        carried_ += delta;
        return true;
    }

    void Write(std::uint32_t delta, std::uint32_t word, const unsigned char* message = nullptr,
               std::uint32_t messageLength = 0) {
        std::size_t padded = 0;
        if (message) {
            padded = (std::size_t{messageLength} + 1 + 3) & ~std::size_t{3};
            if (12 + padded >= kStreamBufferLimit) {
                Refuse("不正なMIDIファイルです: ストリームバッファに収まらない長さのシステムエクスクルーシブがあります");
            }
        }
        if (out_.buffers.back().size() + 12 + padded >= kStreamBufferLimit) NewBuffer();
        std::vector<unsigned char>& buffer = out_.buffers.back();
        std::size_t at = buffer.size();
        buffer.resize(at + 12 + padded);
        unsigned char* p = buffer.data() + at;
        PutWord(p, delta + carried_);
        PutWord(p + 4, 0);
        PutWord(p + 8, word);
        if (message) {
            p[12] = 0xF0;
            std::memcpy(p + 13, message, messageLength);
        }
        carried_ = 0;
    }

    const unsigned char* bytes_;
    MidiStreamData& out_;
    std::uint32_t carried_ = 0;
};

bool IsEndOfTrack(const Event& e) { return e.status == 0xFF && e.metaType == 0x2F; }

// Where a track's events lie in the file.
struct TrackChunk {
    std::uint32_t number;
    std::size_t begin;
    std::size_t end;
};

// A track read again, one event ahead, on the time line of the whole file.
struct TrackHead {
    TrackHead(const unsigned char* bytes, std::size_t size, const TrackChunk& chunk)
        : reader(bytes, size), end(chunk.end), number(chunk.number) {
        reader.Seek(chunk.begin);
    }

    Reader reader;
    std::size_t end;
    std::uint32_t number;
    std::uint8_t runningStatus = 0x80;
    std::uint64_t time = 0;  // when `event` is due, in ticks from the start
    Event event;

    // False at the end of the track: its end-of-track event (what follows it
    // is not part of the music) or the end of its chunk.
    bool Advance() {
        if (reader.position() >= end) return false;
        event = ReadEvent(reader, runningStatus);
        if (IsEndOfTrack(event)) return false;
        time += event.delta;
        return true;
    }
};

// Feeds the events of every track, already read once and found sound, to
// the converter in time order; the music ends once, at `end` (where the last
// track ends) when any track has an end of its own.
void ConvertMerged(const unsigned char* bytes, std::size_t size, const std::vector<TrackChunk>& chunks,
                   std::uint64_t end, bool ended, Converter& converter) {
    std::vector<TrackHead> tracks;
    tracks.reserve(chunks.size());
    for (const TrackChunk& chunk : chunks) {
        TrackHead head(bytes, size, chunk);
        if (head.Advance()) tracks.push_back(head);
    }
    // Each track is in time order already: a merge of the tracks' heads,
    // earliest first and, at equal times, the earlier track first.
    auto later = [&](std::size_t a, std::size_t b) {
        const TrackHead& x = tracks[a];
        const TrackHead& y = tracks[b];
        return x.time != y.time ? x.time > y.time : x.number > y.number;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
    for (std::size_t i = 0; i < tracks.size(); ++i) heads.push(i);
    std::uint64_t written = 0;
    while (!heads.empty()) {
        TrackHead& track = tracks[heads.top()];
        heads.pop();
        Event event = track.event;
        // The conductor track's tempo map governs every track.
        if (!(event.status == 0xFF && event.metaType == 0x51 && track.number != 1)) {
            event.delta = static_cast<std::uint32_t>(track.time - written);
            written = track.time;
            converter.Convert(event);
        }
        if (track.Advance()) heads.push(static_cast<std::size_t>(&track - tracks.data()));
    }
    if (ended) {
        Event last;
        last.status = 0xFF;
        last.metaType = 0x2F;
        last.delta = static_cast<std::uint32_t>(end - written);
        converter.Convert(last);
    }
}

}  // namespace

MidiStreamData ReadStandardMidiFile(const unsigned char* bytes, std::size_t size, MidiTracks tracks) {
    Reader reader(bytes, size);
    if (size < 4 || !reader.Tag("MThd")) Refuse("不正なMIDIファイルです: データの先頭4バイトが「MThd」ではありません");
    std::uint32_t headerLength = reader.BigEndian(4);
    std::uint32_t format = reader.BigEndian(2);
    if (format > 1) Refuse("不正なMIDIファイルです: このプログラムではformat2以降のデータを扱えません");
    std::uint32_t trackCount = reader.BigEndian(2);
    std::uint32_t division = reader.BigEndian(2);
    if (division > 1920) Refuse("不正なMIDIファイルです: このプログラムでは分解能1920を超えるデータを扱えません");
    if (headerLength > size - 8) Truncated();
    reader.Seek(8 + std::size_t{headerLength});

    // The first track is converted as it is read; merged tracks are read
    // again once every one has been found sound. Every track is read either
    // way, so a broken later track refuses the file; the caller sees nothing
    // of a conversion that a refusal cut short.
    bool merge = tracks == MidiTracks::Merged && format == 1;
    MidiStreamData out;
    out.division = static_cast<std::int32_t>(division);
    Converter converter(bytes, out);
    bool converting = !merge;
    std::vector<TrackChunk> chunks;
    std::uint64_t mergedEnd = 0;
    bool anyEnded = false;
    for (std::uint32_t number = 1; number <= trackCount; ++number) {
        if (!reader.Tag("MTrk")) Refuse("不正なMIDIファイルです: トラックの先頭4バイトが「MTrk」ではありません");
        std::uint32_t length = reader.BigEndian(4);
        if (length > reader.remaining()) Truncated();
        std::size_t end = reader.position() + length;
        std::uint8_t runningStatus = 0x80;
        std::uint64_t time = 0;
        bool ended = false;
        if (merge) chunks.push_back({number, reader.position(), end});
        while (reader.position() < end) {
            Event event = ReadEvent(reader, runningStatus);
            if (number == 1 && converting) converting = converter.Convert(event);
            if (!merge || ended) continue;
            // The track ends at its end-of-track event, or after its last one.
            time += event.delta;
            if (IsEndOfTrack(event)) ended = anyEnded = true;
        }
        if (merge && time > mergedEnd) mergedEnd = time;
    }
    if (merge) ConvertMerged(bytes, size, chunks, mergedEnd, anyEnded, converter);
    converter.Finish();
    return out;
}

}  // namespace kelmwmid
