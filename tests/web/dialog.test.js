// A message box in the page: a broken event script stops the demo's script
// with the interpreter's error shown once in the page's modal dialog, its
// texts converted from code page 932, and the program waits for OK.
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const web = require('./driver');

let session;
before(async () => { session = await web.start(); });
after(async () => { await session.close(); });

test('a broken event script shows the error dialog once, and the demo waits for OK', async () => {
  const game = await session.open('index.html', {
    beforeLoad: () => {
      window.kelmBeforeMain = [(FS, run) => FS.writeFile(run + '/event.lsc', '(define (broken\n')];
    },
  });
  await game.waitFor(() => window.kelmPage.messageBoxes.length > 0);
  const shown = await game.evaluate(() => ({
    boxes: window.kelmPage.messageBoxes,
    open: document.getElementById('message').open,
    caption: document.getElementById('message-caption').textContent,
    buttons: Array.from(document.querySelectorAll('#message-buttons button')).map((b) => b.textContent),
  }));
  assert.equal(shown.open, true);
  assert.equal(shown.caption, 'Lumo エラー');
  assert.match(shown.boxes[0].text, /event\.lsc/, `the error does not name the script: ${shown.boxes[0].text}`);
  assert.deepEqual(shown.buttons, ['OK']);

  // The program waits: nothing is drawn while the box is open.
  const presents = await game.evaluate(() => window.kelmPage.presents);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await game.evaluate(() => window.kelmPage.presents), presents, 'the program went on behind the box');

  await game.page.click('#message-buttons button');
  await game.waitFor((n) => window.kelmPage.presents > n + 30, presents);
  const after = await game.evaluate(() => ({
    boxes: window.kelmPage.messageBoxes.length,
    open: document.getElementById('message').open,
    state: window.kelmPage.state,
  }));
  assert.deepEqual(after, {boxes: 1, open: false, state: 'running'});
});

test('a script recursing 200000 calls deep runs in the page as natively', async () => {
  // Each call waits for the next one's value: the interpreter must not run
  // out of the browser's own stack.
  const script = '(define (count n) (if (= n 0) 0 (+ 1 (count (- n 1)))))\n(error "depth" (count 200000))\n';
  const game = await session.open('index.html', {
    beforeLoad: (text) => {
      window.kelmBeforeMain = [(FS, run) => FS.writeFile(run + '/event.lsc', text)];
    },
    beforeLoadArg: script,
  });
  await game.waitFor(() => window.kelmPage.messageBoxes.length > 0 || window.kelmPage.state === 'ended');
  const shown = await game.evaluate(() => ({boxes: window.kelmPage.messageBoxes, state: window.kelmPage.state,
    stopped: window.kelmPage.exitStatus}));
  assert.equal(shown.boxes.length, 1, `no box: ${JSON.stringify(shown)}`);
  assert.match(shown.boxes[0].text, /depth 200000/);
});
