// The demo in a page of headless Chromium, as a player meets it: the field
// and the tortoise in the canvas (the same checks as under Xvfb), a click
// that starts a tour, F4 to the browser's full screen and back (by F4 and by
// the browser giving it back, as Esc does), F12 ending the program.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const web = require('./driver');
const {boundsOfLit, centre, angleBetween} = require('./pictures');

const OUT = process.env.KELM_WEB_TEST_OUT || path.join(web.SOURCE_DIR, 'build', 'web', 'web-tests');
fs.mkdirSync(OUT, {recursive: true});

let session, game, first;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const tortoise = async () => boundsOfLit(await game.canvas());

before(async () => {
  session = await web.start();
  game = await session.open('index.html');
  await game.waitForFrames(2);
});
after(async () => {
  if (game) fs.writeFileSync(path.join(OUT, 'demo-console.log'), game.console.join('\n') + '\n');
  await session.close();
});

test('the field is black with the tortoise near its top-left corner, walking down the diagonal', async () => {
  const picture = await game.canvas();
  assert.equal(`${picture.width}x${picture.height}`, '640x480');
  first = boundsOfLit(picture);
  assert.ok(first, 'nothing but black on the canvas');
  assert.ok(first.width > 10 && first.width < 80 && first.height > 10 && first.height < 80,
            `no tortoise-sized picture: ${JSON.stringify(first)}`);
  assert.ok(first.x < 200 && first.y < 200, `the tortoise is not near the top-left corner: ${JSON.stringify(first)}`);
  await sleep(2000);
  const later = await tortoise();
  const dx = later.x - first.x, dy = later.y - first.y;
  assert.ok(dx > 5 && dy > 5, `the tortoise has not moved down and right (${dx}, ${dy})`);
  assert.ok(angleBetween(dx, dy, 1, 1) <= 20, `the tortoise did not move along the diagonal (${dx}, ${dy})`);
});

test('the overlay goes at the first click, and a click on the field starts a tour to (320, 240)', async () => {
  assert.equal(await game.evaluate(() => document.getElementById('overlay').hidden), false);
  await game.startByClick();
  // The page as a player sees it, for the README.
  await game.screenshot(path.join(OUT, 'demo.png'));
  await game.clickAt(600, 460);
  const centres = [];
  for (let k = 0; k < 12; k++) {
    centres.push(centre(await tortoise()));
    await sleep(80);
  }
  const target = {x: 320 + first.width / 2, y: 240 + first.height / 2};
  const step = {x: centres[1].x - centres[0].x, y: centres[1].y - centres[0].y};
  const wanted = {x: target.x - centres[0].x, y: target.y - centres[0].y};
  assert.ok(Math.hypot(step.x, step.y) > 0, 'the tortoise stands still after the click');
  assert.ok(angleBetween(step.x, step.y, wanted.x, wanted.y) <= 25,
            `after the click the tortoise does not walk towards (320, 240): ${JSON.stringify(centres)}`);
});

test('F4 takes the browser\'s full screen with the picture fitted, F4 and the browser give it back', async () => {
  const fullScreen = () => game.evaluate(() => ({
    asked: window.kelmPage.fullScreen,
    browser: document.fullscreenElement ? document.fullscreenElement.id : null,
    canvas: document.getElementById('screen').getBoundingClientRect().toJSON(),
    viewport: {width: innerWidth, height: innerHeight},
  }));
  const presents = async () => game.evaluate(() => window.kelmPage.presents);

  await game.key('F4');
  await game.waitFor(() => window.kelmPage.fullScreen && document.fullscreenElement);
  let before = await presents();
  await game.waitFor((n) => window.kelmPage.presents > n + 5, before);
  const full = await fullScreen();
  assert.equal(full.browser, 'stage');
  // As large as fits, the aspect kept, centred.
  const scale = Math.min(full.viewport.width / 640, full.viewport.height / 480);
  assert.ok(Math.abs(full.canvas.width - 640 * scale) <= 1 && Math.abs(full.canvas.height - 480 * scale) <= 1,
            `the picture is not fitted: ${JSON.stringify(full)}`);
  assert.ok(Math.abs(full.canvas.x + full.canvas.width / 2 - full.viewport.width / 2) <= 1, 'not centred');
  assert.ok(boundsOfLit(await game.canvas()), 'the full screen shows nothing but black');

  await game.key('F4');
  await game.waitFor(() => !window.kelmPage.fullScreen && !document.fullscreenElement);
  before = await presents();
  await game.waitFor((n) => window.kelmPage.presents > n + 5, before);
  const back = await fullScreen();
  assert.equal(back.canvas.width % 640, 0, 'back in the page the picture is not scaled by whole steps');

  // The browser gives the window back by itself (Esc): the program leaves its full screen too.
  await game.key('F4');
  await game.waitFor(() => window.kelmPage.fullScreen && document.fullscreenElement);
  await game.evaluate(() => document.exitFullscreen());
  await game.waitFor(() => !window.kelmPage.fullScreen);
  before = await presents();
  await game.waitFor((n) => window.kelmPage.presents > n + 5, before);
  assert.equal((await fullScreen()).browser, null);
});

test('F12 ends the program with status 0 and the page says so, without an error.log', async () => {
  await game.key('F12');
  await game.waitFor(() => window.kelmPage.state === 'ended', undefined, 5000);
  const ended = await game.evaluate(() => ({
    status: window.kelmPage.exitStatus,
    shown: !document.getElementById('ended').hidden,
    text: document.getElementById('ended').textContent,
    errorLog: FS.analyzePath('/run/error.log').exists,
  }));
  assert.equal(ended.status, 0);
  assert.ok(ended.shown && /ended/.test(ended.text), `the page does not say the program ended: ${ended.text}`);
  assert.equal(ended.errorLog, false, 'the demo wrote an error.log');
});
