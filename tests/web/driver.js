// Drives the web target for its tests and benchmarks: serves a site folder
// with our server (web/serve.py), starts headless Chromium through
// playwright-core (the chromium on PATH, no browser download), opens a page,
// injects input, reads the canvas back and evaluates script in the page.
//
//   const web = require('./driver');
//   const session = await web.start({site});       // server + browser
//   const game = await session.open('index.html?x=1');
//   await game.waitForFrames(1);
//   const picture = await game.canvas();            // {width, height, data: RGBA Buffer}
//   await session.close();
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const {chromium} = require('playwright-core');

const SOURCE_DIR = path.resolve(__dirname, '..', '..');

// The site folder the tests serve: KELM_WEB_SITE, else the web preset's.
function siteDir() {
  return process.env.KELM_WEB_SITE || path.join(SOURCE_DIR, 'build', 'web', 'site');
}

function chromiumPath() {
  if (process.env.KELM_CHROMIUM) return process.env.KELM_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], {encoding: 'utf8'}).trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (set KELM_CHROMIUM)');
}

// Our server on a free port; resolves to {url, process}.
function startServer(site) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(SOURCE_DIR, 'web', 'serve.py'), site, '--port', '0'],
                         {stdio: ['ignore', 'pipe', 'inherit']});
    const lines = readline.createInterface({input: server.stdout});
    lines.once('line', (url) => resolve({url: url.trim(), process: server}));
    server.once('exit', (code) => reject(new Error('the server ended with status ' + code)));
  });
}

// Headless Chromium as the tests run it. The sandbox goes only for root,
// which Chromium refuses to sandbox.
async function launchBrowser(extraArgs = []) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-web-profile-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', ...extraArgs];
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(),
    headless: false,  // --headless=new is in args: Playwright's own flag picks the old mode
    chromiumSandbox: !asRoot,
    args,
    viewport: {width: 1280, height: 1024},
  });
  return {context, userDataDir};
}

class GamePage {
  constructor(page, url) {
    this.page = page;
    this.url = url;
    this.console = [];
    page.on('console', (message) => this.console.push(message.text()));
    page.on('pageerror', (error) => this.console.push('page error: ' + error.message));
  }

  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }

  state() { return this.page.evaluate(() => window.kelmPage && window.kelmPage.state); }

  // Waits until the page has shown `count` pictures.
  async waitForFrames(count = 1, timeout = 20000) {
    await this.page.waitForFunction((n) => window.kelmPage && window.kelmPage.presents >= n, count,
                                    {timeout, polling: 20});
  }

  async waitFor(fn, arg, timeout = 20000) {
    return (await this.page.waitForFunction(fn, arg, {timeout, polling: 20})).jsonValue();
  }

  // The canvas's pixels as the program last drew them.
  async canvas() {
    const {width, height, base64} = await this.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return {width: canvas.width, height: canvas.height, base64: btoa(text)};
    });
    return {width, height, data: Buffer.from(base64, 'base64')};
  }

  // The page's click-to-start overlay goes (the first gesture).
  async startByClick() {
    await this.page.click('#overlay');
    await this.page.waitForFunction(() => window.kelmPage.started);
  }

  // A click at a pixel of the picture, wherever the canvas is and however large.
  async clickAt(x, y, options = {}) {
    const point = await this.framePointToPage(x, y);
    await this.page.mouse.click(point.x, point.y, options);
  }

  async framePointToPage(x, y) {
    return this.page.evaluate(([x, y]) => {
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      return {x: box.left + (x + 0.5) * box.width / canvas.width, y: box.top + (y + 0.5) * box.height / canvas.height};
    }, [x, y]);
  }

  key(code) { return this.page.keyboard.press(code); }
  keyDown(code) { return this.page.keyboard.down(code); }
  keyUp(code) { return this.page.keyboard.up(code); }

  // A PNG of the page as the user sees it.
  screenshot(file) { return this.page.screenshot({path: file}); }
}

// Starts the server and the browser; session.open(relativeUrl) opens a page.
async function start({site = siteDir(), browserArgs = []} = {}) {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error('no site at ' + site + ': build the web preset');
  const server = await startServer(site);
  const browser = await launchBrowser(browserArgs);
  const servers = [server];
  return {
    url: server.url,
    context: browser.context,
    userDataDir: browser.userDataDir,
    // Serves another folder beside the site; resolves to its URL.
    async serve(folder) {
      const another = await startServer(folder);
      servers.push(another);
      return another.url;
    },
    async open(relative, {beforeLoad, beforeLoadArg} = {}) {
      const page = await browser.context.newPage();
      if (beforeLoad) await page.addInitScript(beforeLoad, beforeLoadArg);
      const game = new GamePage(page, server.url + relative);
      await page.goto(game.url);
      return game;
    },
    async close() {
      await browser.context.close().catch(() => {});
      for (const each of servers) each.process.kill();
      fs.rmSync(browser.userDataDir, {recursive: true, force: true});
    },
  };
}

module.exports = {start, siteDir, chromiumPath, SOURCE_DIR};
