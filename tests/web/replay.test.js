// A recording made natively replays in the page: the native build's
// reference program (tests/web/native) plays the demo on the test host with a session of
// input (a click, F4 to full screen and back, F12) and records it; the page
// takes the recording as a dropped file (stored, then replayed through
// ?replay=NAME after a reload) and draws the same pictures in the same order
// until the recording ends the program. A recording made in the page is kept
// in the browser's storage across a reload and offered for download.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const web = require('./driver');

const NATIVE = process.env.KELM_NATIVE_BUILD || path.join(web.SOURCE_DIR, 'build', 'native');
const REFERENCE = path.join(NATIVE, 'tests', 'web', 'native', 'reference', 'Ambleton');

let session, work;
before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-web-replay-'));
  session = await web.start();
});
after(async () => {
  await session.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// Consecutive repeats dropped: a step that changes nothing shows nothing new.
const distinct = (hashes) => hashes.filter((h, i) => i === 0 || h !== hashes[i - 1]);

// The length of the longest common subsequence of two lists.
function commonLength(a, b) {
  let previous = new Array(b.length + 1).fill(0);
  for (const x of a) {
    const row = [0];
    for (let j = 0; j < b.length; j++) row.push(x === b[j] ? previous[j] + 1 : Math.max(previous[j + 1], row[j]));
    previous = row;
  }
  return previous[b.length];
}

test('a native recording replays in the page to the same pictures, in order, and ends the program', async () => {
  assert.ok(fs.existsSync(REFERENCE), `no ${REFERENCE}: build the native preset first`);
  execFileSync(REFERENCE, [work], {stdio: 'inherit', env: {...process.env, KELM_HOST: ''}});
  const recording = fs.readFileSync(path.join(work, 'demo.rec'));
  const native = distinct(fs.readFileSync(path.join(work, 'hashes.txt'), 'utf8').trim().split('\n'));

  // Dropped on the page: stored in the browser, then replayed after the reload.
  const game = await session.open('index.html?hashes');
  await game.waitForFrames(1);
  await Promise.all([
    game.page.waitForURL(/replay=native\.rec/),
    game.evaluate((bytes) => window.kelmPage.storeAndReplay('native.rec', new Uint8Array(bytes)), [...recording]),
  ]);
  await game.waitFor(() => window.kelmPage.state === 'ended' || window.kelmPage.messageBoxes.length, undefined, 30000);
  const page = await game.evaluate(() => ({
    hashes: window.kelmPage.frameHashes,
    status: window.kelmPage.exitStatus,
    fullScreenSeen: window.kelmPage.fullScreenSeen,
    errorLog: FS.analyzePath('/run/error.log').exists,
    boxes: window.kelmPage.messageBoxes,
  }));
  assert.deepEqual(page.boxes, []);
  assert.equal(page.status, 0);
  assert.equal(page.errorLog, false);
  assert.equal(page.fullScreenSeen, true, 'the recorded F4 did not take the page to full screen');

  // The pictures the page presented are the native run's drawn steps, in the
  // same order. The native probe reads the picture a step left before the
  // next draws, so its first is the empty window, and at the two mode
  // changes it and the page each see one picture of the switch the other
  // does not (the page: the fresh front buffer; the probe: the window
  // before it is drawn again). Nothing else may differ.
  const shown = distinct(page.hashes);
  const common = commonLength(shown, native);
  console.log(`pictures: ${native.length} native, ${shown.length} in the page, ${common} in common and in order`);
  assert.ok(common >= native.length - 3,
            `only ${common} of the native run's ${native.length} pictures appear in order in the page`);
  assert.ok(shown.length - common <= 4,
            `${shown.length - common} of the page's ${shown.length} pictures are not the native run's`);
});

test('a recording made in the page survives a reload and is offered for download', async () => {
  const game = await session.open('index.html?record=web.rec');
  await game.waitForFrames(5);
  await game.startByClick();
  await game.clickAt(300, 300);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await game.key('F12');
  await game.waitFor(() => window.kelmPage.state === 'ended');
  // The page stores the program's files when it ends; a reload finds them.
  await game.page.waitForTimeout(300);
  await game.page.goto(session.url + 'index.html');
  await game.waitForFrames(1);
  assert.equal(await game.evaluate(() => window.kelmPage.lastRecording()), 'web.rec');
  const [download] = await Promise.all([game.page.waitForEvent('download'), game.page.click('#download-recording')]);
  assert.equal(download.suggestedFilename(), 'web.rec');
  const bytes = fs.readFileSync(await download.path());
  assert.equal(bytes.subarray(0, 7).toString('latin1'), 'KELMREC');
});
