// The page's sound and music: window.kelmAudio. The program's web host
// (platform/host/web_audio.cpp) calls it from the program's worker, through
// calls proxied to this thread; the page calls unlock() inside its first
// click or key, since browsers start no audio before one.
//
// Sound: the program mixes into a ring in its shared memory, which the
// worklet of sound-processor.js plays. Music: MIDI messages play on
// FluidSynth (js-synthesizer's AudioWorklet build) with the General MIDI
// soundfont served beside the game. Without the soundfont or the
// synthesiser the program sees no MIDI output and the music is silent, with
// one line on the console saying why.
(() => {
  'use strict';

  const here = document.currentScript ? document.currentScript.src : location.href;
  const url = (file) => new URL(file, here).href;
  const files = {
    list: url('audio-files.json'),
    soundProcessor: url('sound-processor.js'),
    soundfont: url('TimGM6mb.sf2'),
    synthesizer: url('synth/js-synthesizer.min.js'),
    synthesizerWorklet: [url('synth/libfluidsynth-2.4.6.js'), url('synth/js-synthesizer.worklet.min.js')],
  };
  // The program mixes at this rate; asking the context for it spares the
  // worklet a conversion.
  const kRate = 44100;
  // FluidSynth's own default, as the desktop host plays it.
  const kSynthGain = 0.2;
  // With nothing to hear for this long the audio sleeps: a running context
  // costs the page's audio thread, and the synthesiser's worklet reports to
  // this thread, every 3 ms.
  const kSleepAfterMs = 1000;
  const kIdleCheckMs = 250;
  // The words of the program's ring (web_audio.cpp) that this side reads.
  const READ = 1, AUDIBLE_UNTIL = 7, ASLEEP = 8;

  let context = null;
  let soundRing = null;  // {memory, ring} once the program opened its output
  let ringWords = null;
  let soundNode = null;
  let synthesizer = null, synthNode = null;
  let musicState = 'checking';  // 'checking', 'none', 'available', 'starting', 'playing'
  let midiOpen = false;
  let asleep = false;
  let sleeps = 0;
  let idleSince = null;
  let lastNoteOn = 0;
  // What the channels were set to before the synthesiser plays, by what it
  // sets; notes sent before then are not played late.
  const pendingSettings = new Map();

  function noMusic(why) {
    if (musicState === 'none') return;
    musicState = 'none';
    console.warn(`KELM: ${why}; the music is silent`);
  }

  // Whether there is music to play is known before the program asks: the
  // site's list says whether it has the synthesiser and the soundfont (the
  // soundfont's bytes are read at the first click, when the synthesiser
  // starts), and the synthesiser's script loads.
  function checkMusic() {
    const loadScript = (src) => new Promise((resolve) => {
      const element = document.createElement('script');
      element.src = src;
      element.onload = () => resolve(typeof JSSynth === 'object');
      element.onerror = () => resolve(false);
      document.head.appendChild(element);
    });
    fetch(files.list)
      .then((r) => (r.ok ? r.json() : {}), () => ({}))
      .then(async (site) => {
        if (!site.soundfont) noMusic('no soundfont (the site has no TimGM6mb.sf2)');
        else if (!site.synthesizer) noMusic('no synthesiser (the site has no synth/js-synthesizer)');
        else if (!(await loadScript(files.synthesizer))) noMusic('the synthesiser\'s script does not load');
        else if (musicState === 'checking') {
          musicState = 'available';
          if (context) startSynthesizer();
        }
      }, (error) => noMusic(`the site's list of audio files is unreadable (${error})`));
  }

  function connectSound() {
    if (soundNode && soundRing) soundNode.port.postMessage(soundRing);
  }

  async function startSound() {
    try {
      await context.audioWorklet.addModule(files.soundProcessor);
      soundNode = new AudioWorkletNode(context, 'kelm-sound', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
      });
      soundNode.connect(context.destination);
      connectSound();
    } catch (error) {
      console.warn(`KELM: the sound cannot play (${error}); it is silent`);
    }
  }

  async function startSynthesizer() {
    if (musicState !== 'available') return;
    musicState = 'starting';
    try {
      const soundfont = fetch(files.soundfont).then((r) => {
        if (!r.ok) throw new Error(`${files.soundfont}: ${r.status}`);
        return r.arrayBuffer();
      });
      for (const file of files.synthesizerWorklet) await context.audioWorklet.addModule(file);
      synthesizer = new JSSynth.AudioWorkletNodeSynthesizer();
      synthesizer.init(context.sampleRate);
      synthNode = synthesizer.createAudioNode(context, { initialGain: kSynthGain });
      synthNode.connect(context.destination);
      await synthesizer.loadSFont(await soundfont);
    } catch (error) {
      if (synthNode) synthNode.disconnect();
      synthesizer = synthNode = null;
      noMusic(`the synthesiser cannot start (${error})`);
      return;
    }
    musicState = 'playing';
    for (const message of pendingSettings.values()) play(message);
    pendingSettings.clear();
  }

  // A short message as the program packs it: status in the low byte.
  function play(message) {
    if (message instanceof Uint8Array) {
      // FluidSynth wants the message without its F0 and F7 framing.
      let end = message.length;
      if (message[end - 1] === 0xf7) --end;
      if (message[0] === 0xf0 && end > 1) synthesizer.midiSysEx(message.subarray(1, end));
      return;
    }
    const status = message & 0xff, data1 = (message >> 8) & 0x7f, data2 = (message >> 16) & 0x7f;
    const channel = status & 0x0f;
    switch (status & 0xf0) {
      case 0x80: synthesizer.midiNoteOff(channel, data1); break;
      case 0x90: synthesizer.midiNoteOn(channel, data1, data2); break;
      case 0xa0: synthesizer.midiKeyPressure(channel, data1, data2); break;
      case 0xb0: synthesizer.midiControl(channel, data1, data2); break;
      case 0xc0: synthesizer.midiProgramChange(channel, data1); break;
      case 0xd0: synthesizer.midiChannelPressure(channel, data1); break;
      case 0xe0: synthesizer.midiPitchBend(channel, data1 | (data2 << 7)); break;
      default: if (status === 0xff) synthesizer.midiSystemReset();
    }
  }

  function remember(message) {
    let key;
    if (message instanceof Uint8Array) {
      key = `sysex ${message.join(',')}`;
    } else {
      const status = message & 0xff, kind = status & 0xf0;
      if (status === 0xff) return pendingSettings.clear();
      if (kind === 0xb0) key = status | (message & 0x7f00);
      else if (kind === 0xc0 || kind === 0xe0) key = status;
      else return;
    }
    // The latest setting of each goes last, after what it may depend on.
    pendingSettings.delete(key);
    pendingSettings.set(key, message);
  }

  function send(message) {
    if (!midiOpen) return;
    if (typeof message === 'number' && (message & 0xf0) === 0x90 && (message & 0x7f0000) !== 0) {
      lastNoteOn = performance.now();
      if (musicState === 'playing') wake();
    }
    if (musicState === 'playing') play(message);
    else if (musicState !== 'none') remember(message);
  }

  function soundIdle() {
    return !ringWords || ((Atomics.load(ringWords, READ) - Atomics.load(ringWords, AUDIBLE_UNTIL)) | 0) >= 0;
  }

  function musicIdle(now) {
    return !synthesizer || (!synthesizer.isPlaying() && now - lastNoteOn >= kIdleCheckMs);
  }

  function checkIdle() {
    if (asleep || context.state !== 'running') return;
    const now = performance.now();
    if (!soundIdle() || !musicIdle(now)) {
      idleSince = null;
    } else if (idleSince === null) {
      idleSince = now;
    } else if (now - idleSince >= kSleepAfterMs) {
      asleep = true;
      ++sleeps;
      if (ringWords) Atomics.store(ringWords, ASLEEP, 1);
      context.suspend();
      // A sound mixed since the check wakes it at once: the program's
      // audio thread wakes only a page it finds asleep.
      if (!soundIdle()) wake();
    }
  }

  function wake() {
    if (!asleep) return;
    asleep = false;
    idleSince = null;
    if (ringWords) Atomics.store(ringWords, ASLEEP, 0);
    context.resume();
  }

  // Test taps: the peak of each source since the meter (re)started.
  let meter = null;
  function startMeter() {
    if (meter) {
      meter.peaks = { sound: 0, music: 0 };
      return;
    }
    meter = { peaks: { sound: 0, music: 0 }, taps: {} };
    const buffer = new Float32Array(2048);
    setInterval(() => {
      for (const [name, node] of [['sound', soundNode], ['music', synthNode]]) {
        if (!node || !context) continue;
        let tap = meter.taps[name];
        if (!tap) {
          tap = meter.taps[name] = context.createAnalyser();
          tap.fftSize = buffer.length;
          node.connect(tap);
        }
        tap.getFloatTimeDomainData(buffer);
        let peak = meter.peaks[name];
        for (const v of buffer) peak = Math.max(peak, Math.abs(v));
        meter.peaks[name] = peak;
      }
    }, 20);
  }

  window.kelmAudio = {
    // Called by the page inside a click or key handler; again at any later one.
    unlock() {
      if (!context) {
        try {
          context = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
        } catch (error) {
          context = new AudioContext({ latencyHint: 'interactive' });
        }
        startSound();
        startSynthesizer();
        setInterval(checkIdle, kIdleCheckMs);
      }
      if (asleep) wake();
      else if (context.state !== 'running') context.resume();
    },

    // The program's calls (web_audio.cpp).
    openSound(memory, ring) {
      soundRing = { memory, ring };
      ringWords = new Uint32Array(memory, ring, 16);
      connectSound();
    },
    // The program mixed a sound while the audio slept.
    wake() {
      if (context) wake();
    },
    midiOutputs() {
      if (musicState === 'checking') return -1;
      return musicState === 'none' ? 0 : 1;
    },
    openMidi() {
      midiOpen = true;
    },
    midiShort(message) {
      send(message);
    },
    midiLong(bytes) {
      send(bytes);
    },
    closeMidi() {
      midiOpen = false;
      pendingSettings.clear();
      if (musicState === 'playing') {
        synthesizer.midiAllSoundsOff();
        synthesizer.midiSystemReset();
      }
    },

    // For the page and its tests.
    state() {
      // The ring's counts of frames: the program's, the worklet's, and what it played.
      const words = ringWords || new Uint32Array(3);
      return {
        asleep,
        sleeps,
        ring: { written: Atomics.load(words, 0), read: Atomics.load(words, 1), rendered: Atomics.load(words, 2) },
        context: context ? context.state : 'none',
        sampleRate: context ? context.sampleRate : 0,
        sound: soundNode && soundRing ? 'playing' : soundRing ? 'waiting' : 'none',
        music: musicState,
      };
    },
    startMeter,
    peaks() {
      return meter ? { ...meter.peaks } : null;
    },
  };

  checkMusic();
})();
