// The page's end of the program's sound: an AudioWorkletProcessor that plays
// the ring of 16-bit samples which the program's audio thread fills in the
// shared memory (platform/host/web_audio.cpp lays it out: sixteen 32-bit
// words, then the samples). It takes only what was written, so an empty ring
// plays silence; the rendered count tells the program that the page plays.
'use strict';

const WRITTEN = 0, READ = 1, RENDERED = 2, CHANNELS = 3, RATE = 4, FRAMES = 5, AUDIBLE_FROM = 6;
const HEADER_BYTES = 64;
// How far the program keeps the ring ahead of the page, in frames.
const AHEAD = 2048;

class KelmSoundProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.words = null;
    this.samples = null;
    this.phase = 0;  // between the frame at READ and the next, when the rates differ
    this.port.onmessage = (event) => {
      const { memory, ring } = event.data;
      this.words = new Uint32Array(memory, ring, HEADER_BYTES / 4);
      const frames = Atomics.load(this.words, FRAMES);
      this.samples = new Int16Array(memory, ring + HEADER_BYTES, frames * 2);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const count = left.length;
    const words = this.words;
    if (!words) return true;
    const written = Atomics.load(words, WRITTEN);
    let read = Atomics.load(words, READ);
    const channels = Atomics.load(words, CHANNELS) === 1 ? 1 : 2;
    const frames = Atomics.load(words, FRAMES);
    const step = Atomics.load(words, RATE) / sampleRate;
    const samples = this.samples;
    let available = (written - read) >>> 0;
    // Waking (or starting late), the page finds the program's writing ahead
    // of it by more than the ring keeps: it starts at the latest sound, if
    // the ring still has its start, else just behind the program.
    const kept = frames - 4 * AHEAD;
    if (available > kept) {
      const sound = Atomics.load(words, AUDIBLE_FROM);
      const sinceSound = (written - sound) >>> 0;
      read = sinceSound > AHEAD && sinceSound <= kept ? sound : (written - AHEAD) >>> 0;
      available = (written - read) >>> 0;
      this.phase = 0;
    }
    let phase = this.phase;
    let i = 0;
    // Each output frame lies between two ring frames; the last one written
    // waits for its successor.
    for (; i < count && available >= 2; ++i) {
      const at = (read % frames) * channels, next = ((read + 1) % frames) * channels;
      const l0 = samples[at], l1 = samples[next];
      const r0 = samples[at + channels - 1], r1 = samples[next + channels - 1];
      left[i] = (l0 + (l1 - l0) * phase) / 32768;
      right[i] = (r0 + (r1 - r0) * phase) / 32768;
      phase += step;
      const whole = Math.min(Math.floor(phase), available);
      phase -= whole;
      read = (read + whole) >>> 0;
      available -= whole;
    }
    for (; i < count; ++i) left[i] = right[i] = 0;
    this.phase = phase;
    Atomics.store(words, READ, read);
    Atomics.add(words, RENDERED, count);
    return true;
  }
}

registerProcessor('kelm-sound', KelmSoundProcessor);
