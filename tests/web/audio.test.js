// Sound and music in a page of headless Chromium, read back from what Web
// Audio renders (audio.js's taps: the peak of each source after the program's
// sound worklet and after the synthesiser): Orchard's tune on FluidSynth with
// the site's soundfont and its catch and miss sounds, nothing before the
// first click, the sound paced without gaps; a site without its soundfont,
// whose music is silent with one console line while the sound plays on and
// the page's audio sleeps between sounds and wakes for the next; a page
// without audio.js, where the game runs silent.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const web = require('./driver');

const OUT = process.env.KELM_WEB_TEST_OUT || path.join(web.SOURCE_DIR, 'build', 'web', 'web-tests');
fs.mkdirSync(OUT, {recursive: true});

// A peak above this is no rounding noise: a sound at a hundredth of full scale.
const AUDIBLE = 0.01;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const audio = (game) => game.evaluate(() => window.kelmAudio.state());
const peaks = (game) => game.evaluate(() => window.kelmAudio.peaks());

async function waitForPeak(game, source, timeout) {
  try {
    await game.waitFor(([name, audible]) => window.kelmAudio.peaks()[name] > audible, [source, AUDIBLE], timeout);
  } catch (error) {
    assert.fail(`no ${source} reached the output in ${timeout} ms: peaks ${JSON.stringify(await peaks(game))}, ` +
                `audio ${JSON.stringify(await audio(game))}`);
  }
}

let session;
const games = [];
before(async () => {
  session = await web.start();
});
after(async () => {
  for (const [name, game] of games) fs.writeFileSync(path.join(OUT, `${name}-console.log`), game.console.join('\n') + '\n');
  await session.close();
});

async function open(name, url) {
  const game = await session.open(url);
  games.push([name, game]);
  await game.waitForFrames(1);
  return game;
}

test('Orchard\'s tune plays on the synthesiser and its sounds reach the output from the first click on', async () => {
  const game = await open('orchard-audio', 'orchard.html');
  // The autoplay rule: nothing plays before the first gesture, but the
  // page already knows it has music for the program.
  const waiting = await audio(game);
  assert.equal(waiting.context, 'none');
  assert.equal(waiting.music, 'available');

  await game.startByClick();
  await game.evaluate(() => window.kelmAudio.startMeter());
  await waitForPeak(game, 'music', 10000);
  // The first fruit lands (caught or missed) a few seconds into the level.
  await waitForPeak(game, 'sound', 15000);

  const playing = await audio(game);
  assert.equal(playing.context, 'running');
  assert.equal(playing.music, 'playing');
  // The worklet plays silence only where the ring is empty: over two
  // seconds of play it finds the program's samples there (a tenth of a
  // second of gaps at most, for a loaded machine).
  const gaps = (state) => state.ring.rendered - state.ring.read;
  await sleep(2000);
  const later = await audio(game);
  assert.ok(later.ring.rendered - playing.ring.rendered > 44100,
            `the worklet played ${later.ring.rendered - playing.ring.rendered} frames in two seconds`);
  assert.ok(gaps(later) - gaps(playing) < 4410,
            `the program's sound had ${gaps(later) - gaps(playing)} frames of gaps in two seconds`);
});

test('a site without its soundfont plays no music, says so once, and the sound sleeps and wakes', async () => {
  await session.context.route('**/audio-files.json', (route) =>
    route.fulfill({contentType: 'application/json', body: '{"synthesizer": true, "soundfont": false}'}));
  let game;
  try {
    game = await open('orchard-no-soundfont', 'orchard.html');
  } finally {
    await session.context.unroute('**/audio-files.json');
  }
  assert.equal((await audio(game)).music, 'none');
  await game.startByClick();
  await game.evaluate(() => window.kelmAudio.startMeter());
  await waitForPeak(game, 'sound', 15000);

  // With nothing to hear for a second (between two fruits, or once the
  // basket that nobody moves has missed three and the game is over) the
  // audio sleeps; the next sound, in the game that Space starts again if
  // it is over, wakes it and is heard.
  await game.waitFor(() => window.kelmAudio.state().sleeps > 0, undefined, 20000);
  await game.evaluate(() => window.kelmAudio.startMeter());
  await game.key('Space');
  await waitForPeak(game, 'sound', 15000);

  const state = await audio(game);
  assert.equal(state.music, 'none');
  assert.equal((await peaks(game)).music, 0);
  const silent = game.console.filter((line) => /the music is silent/.test(line));
  assert.deepEqual(silent, ['KELM: no soundfont (the site has no TimGM6mb.sf2); the music is silent']);
});

test('a page without audio.js runs the game without sound or music, saying so once', async () => {
  await session.context.route('**/audio.js', (route) => route.fulfill({contentType: 'text/javascript', body: ''}));
  let game;
  try {
    game = await open('orchard-no-audio', 'orchard.html');
  } finally {
    await session.context.unroute('**/audio.js');
  }
  await game.startByClick();
  const before = await game.evaluate(() => window.kelmPage.presents);
  await game.waitFor((n) => window.kelmPage.presents > n + 30, before);
  assert.equal(await game.evaluate(() => window.kelmPage.state), 'running');
  assert.equal(await game.evaluate(() => typeof window.kelmAudio), 'undefined');
  const said = game.console.filter((line) => /web host/.test(line));
  assert.deepEqual(said, ['web host: the page has no audio (audio.js is missing)']);
});
