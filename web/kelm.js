// The page's half of the web host (platform/host/web_host.cpp): it loads the
// program named by <body data-program>, which runs on a worker of its own,
// shows its pictures in the canvas, sends it the keys, the mouse and the
// gamepads, shows its message boxes, keeps its files in the browser's
// storage and tells when it ended. window.kelmPage is what the tests read.
'use strict';
(function () {
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  // Opaque and outside the page's own frames: the canvas's pictures go to
  // the screen without a composited copy (a third less CPU in the renderer).
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  const overlay = document.getElementById('overlay');
  const endedCover = document.getElementById('ended');
  const status = document.getElementById('status');
  const RUN = '/run';
  const SAVED = '/saved';

  const page = {
    program,
    state: 'loading',        // loading, running, ended
    exitStatus: null,
    loadStartedAt: performance.timeOrigin,
    firstFrameAt: null,      // ms since navigation start
    presents: 0,
    fullScreen: false,       // the program asked for its full screen
    fullScreenSeen: false,   // it did at least once
    messageBoxes: [],        // {caption, text, type} of every box shown
    output: [],              // the program's stdout and stderr lines
    frameHashes: [],         // with ?hashes: FNV-1a of each picture presented (its red, green, blue bytes)
    started: false,          // the first click or key came
  };
  window.kelmPage = page;

  function log(line) {
    page.output.push(line);
    console.log(line);
  }

  // ---- The program's command line and files ------------------------------

  const args = [];
  if (params.get('replay')) args.push('--replay', params.get('replay'));
  else if (params.get('record')) args.push('--record', params.get('record'));

  let assets = new Set();      // the preloaded run folder's names, never saved
  const savedStamps = new Map();  // name → modification time and size of what is in storage

  // The browser's storage (IndexedDB) is mounted at /saved; what the program
  // wrote in its run folder last time is put back before it starts.
  function mountStorage() {
    FS.mkdir(SAVED);
    FS.mount(IDBFS, {}, SAVED);
    FS.mkdirTree(RUN);
    FS.chdir(RUN);
    // The program's own file, as the layer reads it (a recording names it).
    FS.mkdirTree('/proc/self');
    FS.symlink(RUN + '/' + program, '/proc/self/exe');
    addRunDependency('kelm-saved');
    FS.syncfs(true, (error) => {
      if (error) log('web page: the browser storage cannot be read: ' + error);
      for (const name of FS.readdir(SAVED)) {
        if (name === '.' || name === '..') continue;
        const path = SAVED + '/' + name;
        if (!FS.isFile(FS.stat(path).mode)) continue;
        // With its own time, so that the newest recording is still the newest.
        const time = FS.stat(path).mtime.getTime();
        FS.writeFile(RUN + '/' + name, FS.readFile(path));
        FS.utime(RUN + '/' + name, time, time);
        savedStamps.set(name, stampOf(FS.stat(RUN + '/' + name)));
      }
      removeRunDependency('kelm-saved');
    });
  }

  // Every file of the run folder the program made or changed goes to
  // storage: its error.log, its scripts' logs, its recordings.
  const stampOf = (info) => info.mtime.getTime() + ':' + info.size;
  let syncing = false;
  function saveFiles() {
    if (page.state === 'loading') return;
    let changed = false;
    for (const name of FS.readdir(RUN)) {
      if (name === '.' || name === '..' || assets.has(name)) continue;
      const path = RUN + '/' + name;
      const info = FS.stat(path);
      if (!FS.isFile(info.mode)) continue;
      const stamp = stampOf(info);
      if (savedStamps.get(name) === stamp) continue;
      FS.writeFile(SAVED + '/' + name, FS.readFile(path));
      savedStamps.set(name, stamp);
      changed = true;
    }
    if (changed && !syncing) {
      syncing = true;
      FS.syncfs(false, (error) => {
        syncing = false;
        if (error) log('web page: the browser storage cannot be written: ' + error);
      });
    }
  }

  function download(name, bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  const JOURNAL_MAGIC = [0x4b, 0x45, 0x4c, 0x4d, 0x52, 0x45, 0x43, 0x1a];  // KELMREC^Z
  function isRecording(bytes) {
    return bytes.length >= 8 && JOURNAL_MAGIC.every((b, i) => bytes[i] === b);
  }

  // The recording written last: the newest file of the run folder that is one.
  function lastRecording() {
    let best = null;
    for (const name of FS.readdir(RUN)) {
      const path = RUN + '/' + name;
      if (name === '.' || name === '..' || assets.has(name) || !FS.isFile(FS.stat(path).mode)) continue;
      const bytes = FS.readFile(path);
      const time = FS.stat(path).mtime.getTime();
      if (isRecording(bytes) && (!best || time > best.time)) best = {name, bytes, time};
    }
    return best;
  }
  page.lastRecording = () => { const r = lastRecording(); return r && r.name; };

  document.getElementById('download-log').addEventListener('click', () => {
    try {
      download('error.log', FS.readFile(RUN + '/error.log'));
    } catch (e) {
      status.textContent = 'no error.log yet';
    }
  });
  document.getElementById('download-recording').addEventListener('click', () => {
    const recording = typeof FS !== 'undefined' && lastRecording();
    if (recording) download(recording.name, recording.bytes);
    else status.textContent = 'no recording yet';
  });

  // A recording dropped on the page is stored and replayed (the page loads
  // again with ?replay=NAME, as the program takes its files at start).
  page.storeAndReplay = (name, bytes) => {
    name = name.replace(/[\\/]/g, '_');
    FS.writeFile(SAVED + '/' + name, bytes);
    FS.syncfs(false, () => {
      const next = new URLSearchParams(location.search);
      next.delete('record');
      next.set('replay', name);
      location.search = next.toString();
    });
  };
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (!file || typeof FS === 'undefined') return;
    file.arrayBuffer().then((buffer) => page.storeAndReplay(file.name, new Uint8Array(buffer)));
  });

  // ---- Pictures ------------------------------------------------------------

  let image = null;
  let dims = 0;  // two ints the program fills with the picture's size

  function present() {
    if (!dims) dims = _malloc(8);
    const pixels = _kelm_web_picture_begin(dims, dims + 4);
    try {
      if (!pixels) return;
      const width = HEAP32[dims >> 2], height = HEAP32[(dims >> 2) + 1];
      if (!image || image.width !== width || image.height !== height) {
        image = context.createImageData(width, height);
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      image.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
    } finally {
      _kelm_web_picture_end();
    }
    context.putImageData(image, 0, 0);
    page.presents++;
    if (page.firstFrameAt === null) {
      page.firstFrameAt = performance.now();
      status.textContent = program;
    }
  }

  // In the page the picture grows by whole steps; in full screen it is as
  // large as fits, its aspect kept, centred (as on the desktop).
  function fit() {
    const full = document.fullscreenElement === stage;
    const areaWidth = full ? window.innerWidth : window.innerWidth;
    const areaHeight = full ? window.innerHeight : window.innerHeight - 40;
    let scale = Math.min(areaWidth / canvas.width, areaHeight / canvas.height);
    if (!full) scale = Math.max(1, Math.floor(scale));
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  let leftReported = false;  // once per full screen the program asked for
  document.addEventListener('fullscreenchange', () => {
    fit();
    // The browser gave the window back (Esc) while the program is in its full screen.
    if (!document.fullscreenElement && page.fullScreen && page.state === 'running' && !leftReported) {
      leftReported = true;
      _kelm_web_full_screen_left();
    }
  });

  // ---- Input -----------------------------------------------------------------

  // Keys the browser would take for itself while the canvas has the focus.
  const KEPT = new Set(['F4', 'F11', 'F12', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'Tab',
    'Backspace']);
  const dialog = document.getElementById('message');

  function start() {
    if (page.started) return;
    page.started = true;
    overlay.hidden = true;
    canvas.focus();
    // Sound may start only inside the user's gesture.
    if (window.kelmAudio && window.kelmAudio.unlock) window.kelmAudio.unlock();
  }

  function key(e, down) {
    if (dialog.open) return;
    if (KEPT.has(e.code)) e.preventDefault();
    if (down) start();
    if (page.state !== 'running') return;
    ccall('kelm_web_key', 'number', ['string', 'number'], [e.code, down ? 1 : 0]);
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));

  function framePoint(e) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - box.left) * canvas.width / box.width),
            Math.floor((e.clientY - box.top) * canvas.height / box.height)];
  }
  let buttonsDown = 0;
  function mouse(e, kind) {
    if (page.state !== 'running' || dialog.open) return;
    const [x, y] = framePoint(e);
    const inside = x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
    // Outside the picture only while a button is held, as under a capture.
    if (!inside && !buttonsDown && kind !== 'up') return;
    _kelm_web_mouse_move(x, y);
    const button = e.button === 0 ? 0 : e.button === 2 ? 1 : e.button === 1 ? 2 : -1;
    if (kind === 'move' || button < 0) return;
    if (kind === 'down') buttonsDown |= 1 << button;
    else if (buttonsDown & (1 << button)) buttonsDown &= ~(1 << button);
    else return;
    _kelm_web_mouse_button(button, kind === 'down' ? 1 : 0);
  }
  overlay.addEventListener('pointerdown', (e) => { e.preventDefault(); start(); });
  canvas.addEventListener('mousedown', (e) => { canvas.focus(); mouse(e, 'down'); });
  window.addEventListener('mousemove', (e) => mouse(e, 'move'));
  window.addEventListener('mouseup', (e) => mouse(e, 'up'));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('focus', () => page.state === 'running' && _kelm_web_activation(1));
  window.addEventListener('blur', () => page.state === 'running' && _kelm_web_activation(0));

  // Gamepads are polled while one is there; only a change reaches the program.
  const padStates = [];
  let padBuffer = 0;
  let polling = false;
  function pollPads() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    let any = false;
    for (let index = 0; index < 4; index++) {
      const pad = pads[index];
      any = any || !!pad;
      let axes = [], buttons = [], directions = 0;
      if (pad) {
        axes = Array.from(pad.axes).slice(0, 8);
        const pressed = Array.from(pad.buttons).map((b) => (b.pressed ? 1 : 0));
        if (pad.mapping === 'standard' && pressed.length >= 16) {
          // The standard pad's cross is its point-of-view hat, as a joystick has it.
          directions = pressed[12] | pressed[15] << 1 | pressed[13] << 2 | pressed[14] << 3;
          buttons = pressed.slice(0, 12).concat(pressed.slice(16));
        } else {
          buttons = pressed;
        }
        buttons = buttons.slice(0, 32);
      }
      const state = JSON.stringify([!!pad, axes, buttons, directions]);
      if (padStates[index] === state) continue;
      padStates[index] = state;
      if (!padBuffer) padBuffer = _malloc(8 * 8 + 4 * 32);
      HEAPF64.set(axes, padBuffer >> 3);
      HEAP32.set(buttons, (padBuffer + 64) >> 2);
      _kelm_web_gamepad(index, pad ? 1 : 0, padBuffer, axes.length, padBuffer + 64, buttons.length, directions);
    }
    polling = any && page.state !== 'ended';
    if (polling) requestAnimationFrame(pollPads);
  }
  window.addEventListener('gamepadconnected', () => { if (!polling && typeof _malloc !== 'undefined') pollPads(); });

  // ---- Message boxes ---------------------------------------------------------

  const BUTTON_TEXTS = {1: 'OK', 2: 'Cancel', 3: 'Abort', 4: 'Retry', 5: 'Ignore', 6: 'Yes', 7: 'No'};
  const decoder = new TextDecoder('shift_jis');  // the browsers' Shift_JIS is code page 932

  function messageBox(textBytes, captionBytes, ids, type) {
    const text = decoder.decode(textBytes), caption = decoder.decode(captionBytes);
    page.messageBoxes.push({caption, text, type});
    log('message box: ' + caption + ': ' + text);
    document.getElementById('message-caption').textContent = caption;
    document.getElementById('message-text').textContent = text;
    const form = document.getElementById('message-buttons');
    form.replaceChildren();
    const defaultIndex = Math.min((type >> 8) & 0xf, ids.length - 1);
    ids.forEach((id, i) => {
      const button = document.createElement('button');
      button.textContent = BUTTON_TEXTS[id] || String(id);
      button.value = String(id);
      form.appendChild(button);
      if (i === defaultIndex) setTimeout(() => button.focus(), 0);
    });
    // Escape answers as the system's box does: Cancel, No, or the only button.
    const escapeAnswer = ids.length === 1 ? ids[0] : ids.includes(2) ? 2 : ids.includes(7) ? 7 : ids[0];
    dialog.returnValue = '';
    dialog.onclose = () => {
      const answer = Number(dialog.returnValue) || escapeAnswer;
      _kelm_web_answer(answer);
      canvas.focus();
    };
    dialog.showModal();
  }

  // ---- The program ---------------------------------------------------------

  function ended(how) {
    if (page.state === 'ended') return;
    page.state = 'ended';
    page.exitStatus = how;
    try { saveFiles(); } catch (e) { /* the file system went with the program */ }
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    overlay.hidden = true;
    endedCover.textContent = typeof how === 'number' ? 'The program has ended.' : 'The program stopped: ' + how;
    endedCover.hidden = false;
    status.textContent = program + ' has ended';
  }

  window.Module = {
    arguments: args,
    thisProgram: RUN + '/' + program,
    preRun: [mountStorage],
    print: (line) => log(line),
    printErr: (line) => log(line),
    locateFile: (path) => path,
    onRuntimeInitialized() {
      for (const name of FS.readdir(RUN)) if (!savedStamps.has(name)) assets.add(name);
      // What a test (or a page that embeds this one) does to the files before the program starts.
      for (const prepare of window.kelmBeforeMain || []) prepare(FS, RUN);
      if (params.has('hashes')) _kelm_web_hash_pictures();
      page.state = 'running';
      setInterval(() => { if (page.state === 'running') saveFiles(); }, 1000);
      pollPads();
    },
    onExit: (code) => ended(code),
    onAbort: (what) => ended(String(what)),
    // Called by the web host through the toolchain's main-thread calls.
    kelmHost: {
      present,
      hashed(h) { page.frameHashes.push(h.toString(16)); },
      title(bytes) { document.title = decoder.decode(bytes) || program; },
      fullScreen(on) {
        page.fullScreen = !!on;
        page.fullScreenSeen = page.fullScreenSeen || page.fullScreen;
        leftReported = false;
        if (on && !document.fullscreenElement) {
          stage.requestFullscreen().catch((e) => log('web page: no full screen: ' + e.message));
        } else if (!on && document.fullscreenElement) {
          document.exitFullscreen().catch(() => {});
        }
        fit();
      },
      messageBox,
      cursor(shown) { canvas.style.cursor = shown ? '' : 'none'; },
    },
  };
  window.addEventListener('pagehide', () => { if (page.state === 'running') saveFiles(); });

  fit();
  const script = document.createElement('script');
  script.src = program + '.js';
  document.body.appendChild(script);
})();
