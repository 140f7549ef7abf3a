// Orchard in a page: the arrows carry the basket and, steered under the
// falling fruit, it catches some (the score's lettering changes); a gamepad
// (the page's navigator.getGamepads, replaced before the game starts) steers
// it as a joystick (in full screen, where the game reads its joysticks
// through DirectInput).
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const web = require('./driver');
const {boundsOfChange} = require('./pictures');

// The score's lettering and where fruit falls, on the 640 × 480 field.
const SCORE_AREA = {x: 0, y: 0, width: 320, height: 40};
const FALL_AREA = {x: 0, y: 48, width: 640, height: 390};

let session;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The field as the program reads it (OrchardField.bmp, 24 bits, bottom-up rows).
async function field(game) {
  const bytes = Buffer.from(await game.evaluate(() => Array.from(FS.readFile('/run/OrchardField.bmp'))));
  const offset = bytes.readUInt32LE(10), width = bytes.readInt32LE(18), height = bytes.readInt32LE(22);
  const pitch = (width * 3 + 3) & ~3;
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const s = offset + (height - 1 - y) * pitch + x * 3, d = (y * width + x) * 4;
      data[d] = bytes[s + 2];
      data[d + 1] = bytes[s + 1];
      data[d + 2] = bytes[s];
      data[d + 3] = 255;
    }
  }
  return {width, height, data};
}

// The basket: the widest run of pixels unlike the field in its rows (a fruit
// passing through them is narrower), as {x, width}; null when there is none.
function basketIn(picture, background) {
  let best = null;
  for (const y of [456, 464]) {
    let run = 0;
    for (let x = 0; x <= 640; x++) {
      const changed = x < 640 && boundsOfChange(picture, background, {x, y, width: 1, height: 1});
      if (changed) { run++; continue; }
      if (run >= 40 && (!best || run > best.width)) best = {x: x - run, width: run};
      run = 0;
    }
  }
  return best;
}

before(async () => {
  session = await web.start();
});
after(async () => {
  await session.close();
});

test('the arrows carry the basket, and steered under the fruit it catches some: the score changes', async () => {
  const game = await session.open('orchard.html');
  await game.waitForFrames(2);
  await game.startByClick();
  const background = await field(game);
  const basket = async (picture) => basketIn(picture || await game.canvas(), background);
  const start = await basket();
  assert.ok(start, 'no basket in its rows');

  await game.keyDown('ArrowRight');
  await sleep(400);
  await game.keyUp('ArrowRight');
  await sleep(200);
  const moved = await basket();
  assert.ok(moved.x > start.x + 50, `the right arrow did not carry the basket to the right (${start.x} to ${moved.x})`);

  // Under the lowest fruit, until the score's lettering changes.
  const scoreBefore = await game.canvas();
  let held = null, caught = false;
  const deadline = Date.now() + 30000;
  while (!caught && Date.now() < deadline) {
    const picture = await game.canvas();
    if (boundsOfChange(picture, scoreBefore, SCORE_AREA)) {
      caught = true;
      break;
    }
    const fruit = boundsOfChange(picture, background, FALL_AREA);
    const at = await basket(picture);
    let wanted = null;
    if (fruit && at) {
      // The lowest fruit: the bottom rows of what differs from the field.
      const lowest = boundsOfChange(picture, background, {x: 0, y: fruit.y + fruit.height - 12, width: 640, height: 12});
      const target = lowest.x + lowest.width / 2, centre = at.x + at.width / 2;
      if (target > centre + 12) wanted = 'ArrowRight';
      else if (target < centre - 12) wanted = 'ArrowLeft';
    }
    if (wanted !== held) {
      if (held) await game.keyUp(held);
      if (wanted) await game.keyDown(wanted);
      held = wanted;
    }
    await sleep(30);
  }
  if (held) await game.keyUp(held);
  assert.ok(caught, 'no catch changed the score in 30 s of steering');
  await game.page.close();
});

test('in full screen a gamepad steers the basket as the first joystick', async () => {
  const game = await session.open('orchard.html', {
    beforeLoad: () => {
      const pad = {id: 'synthetic pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                   axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      window.syntheticPad = pad;
      navigator.getGamepads = () => [pad, null, null, null];
    },
  });
  await game.waitForFrames(2);
  const background = await field(game);
  await game.startByClick();
  await game.key('F4');
  await game.waitFor(() => window.kelmPage.fullScreen);
  await game.waitFor((n) => window.kelmPage.presents > n, await game.evaluate(() => window.kelmPage.presents + 5));
  const basket = async () => basketIn(await game.canvas(), background);
  const start = await basket();
  assert.ok(start, 'no basket in its rows');
  await game.evaluate(() => { window.syntheticPad.axes[0] = -1; });
  await sleep(400);
  await game.evaluate(() => { window.syntheticPad.axes[0] = 0; });
  await sleep(200);
  const moved = await basket();
  assert.ok(moved.x < start.x - 50, `the stick to the left did not carry the basket left (${start.x} to ${moved.x})`);
  await game.page.close();
});
