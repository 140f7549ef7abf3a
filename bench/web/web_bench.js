// The web target's goals, measured in one run beside the native build:
//   frame      demo_frame_bench in the page (the web build of the same program,
//              on the harness with Google Benchmark's interface) beside the
//              native build's, per benchmark; the goal is the page within 2 ×
//   first      page load to the first picture in the canvas, from the local
//              server (performance.now() at the first present); goal 1.5 s
//   idle       the demo left running in the page: CPU time of the page's
//              renderer process (its main thread and its workers) per second
//              of wall time, with the pictures shown per second; goal 15 %
//   size       the demo's download, each file and all, raw, gzip -9 and brotli
// Usage (after building the web and native presets, and npm ci in tests/web):
//   node bench/web/web_bench.js [--runs=5] [--seconds=10] [--native=BUILD_DIR] [--json=FILE]
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const web = require('../../tests/web/driver');

const options = Object.fromEntries(process.argv.slice(2).map((a) => a.replace(/^--/, '').split('=')));
const RUNS = Number(options.runs || 5);
const SECONDS = Number(options.seconds || 10);
const BUILD = path.join(web.SOURCE_DIR, 'build');
const FRAME_FILTER = 'DemoFrameOnA32BitScreen|FieldPaint|TortoisePaint|DemoFrame$';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function csvTimes(text) {
  // name,iterations,real_time,cpu_time,time_unit,...
  const times = {};
  for (const line of text.split('\n')) {
    const cells = line.split(',');
    if (cells.length < 5 || !/^"/.test(cells[0])) continue;
    const scale = {ns: 1e-3, us: 1, ms: 1e3}[cells[4]] || 1;
    times[cells[0].replace(/"/g, '')] = Number(cells[3]) * scale;
  }
  return times;
}

// CPU seconds so far of the renderer processes of this browser.
function rendererCpuSeconds(userDataDir) {
  const ticks = 100;  // USER_HZ
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmdline;
    try { cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { continue; }
    if (!cmdline.includes('--type=renderer') || !cmdline.includes(userDataDir)) continue;
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    total += (Number(fields[11]) + Number(fields[12])) / ticks;
  }
  return total;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const session = await web.start();
  const report = {};
  try {
    // ---- frame work, side by side
    const nativeBuild = options.native || path.join(BUILD, 'native');
    const native = csvTimes(execFileSync(path.join(nativeBuild, 'bench', 'demo_frame_bench'),
      ['--benchmark_filter=' + FRAME_FILTER, '--benchmark_format=csv'], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']}));
    const benchUrl = await session.serve(path.join(BUILD, 'web', 'bench', 'web', 'site'));
    const page = await session.context.newPage();
    await page.goto(benchUrl + 'bench.html?--benchmark_format=csv&--benchmark_filter=' + encodeURIComponent(FRAME_FILTER));
    await page.waitForFunction(() => window.benchDone, null, {timeout: 120000});
    const inPage = csvTimes((await page.evaluate(() => window.benchLines)).join('\n'));
    await page.close();
    report.frame = Object.keys(native).map((name) => ({
      name, native_us: native[name], page_us: inPage[name],
      ratio: inPage[name] ? Number((inPage[name] / native[name]).toFixed(2)) : null}));

    // ---- first frame
    const firsts = [];
    for (let run = 0; run < RUNS; run++) {
      const game = await session.open('index.html');
      await game.waitForFrames(1);
      firsts.push(await game.evaluate(() => window.kelmPage.firstFrameAt));
      await game.page.close();
    }
    report.first_frame_ms = {first_load: Math.round(firsts[0]), median: Math.round(median(firsts)),
                             all: firsts.map(Math.round)};

    // ---- idle
    const game = await session.open('index.html');
    await game.waitForFrames(1);
    await sleep(3000);
    const cpu0 = rendererCpuSeconds(session.userDataDir), presents0 = await game.evaluate(() => window.kelmPage.presents);
    const t0 = Date.now();
    await sleep(SECONDS * 1000);
    const cpu1 = rendererCpuSeconds(session.userDataDir), presents1 = await game.evaluate(() => window.kelmPage.presents);
    const wall = (Date.now() - t0) / 1000;
    report.idle = {cpu_percent: Number((100 * (cpu1 - cpu0) / wall).toFixed(1)),
                   pictures_per_second: Number(((presents1 - presents0) / wall).toFixed(1)), seconds: wall};
    await game.page.close();

    // ---- download size
    const site = web.siteDir();
    const files = ['index.html', 'kelm.js', 'kelm.css', 'Ambleton.js', 'Ambleton.worker.js', 'Ambleton.wasm',
                   'Ambleton.data'];
    const sizes = files.map((name) => {
      const bytes = fs.readFileSync(path.join(site, name));
      return {name, raw: bytes.length, gzip: zlib.gzipSync(bytes, {level: 9}).length,
              brotli: zlib.brotliCompressSync(bytes).length};
    });
    const sum = (key) => sizes.reduce((total, file) => total + file[key], 0);
    report.size = {files: sizes, total: {raw: sum('raw'), gzip: sum('gzip'), brotli: sum('brotli')}};
  } finally {
    await session.close();
  }

  console.log('frame work (µs per call; CPU time):');
  for (const row of report.frame) console.log(`  ${row.name.padEnd(28)} native ${row.native_us.toFixed(0).padStart(6)}   page ${String(row.page_us && row.page_us.toFixed(0)).padStart(6)}   × ${row.ratio}`);
  console.log(`first frame: ${report.first_frame_ms.first_load} ms at the first load, median ${report.first_frame_ms.median} ms of ${RUNS} (${report.first_frame_ms.all.join(', ')})`);
  console.log(`idle: ${report.idle.cpu_percent} % of a core (renderer and its workers), ${report.idle.pictures_per_second} pictures/s over ${report.idle.seconds.toFixed(1)} s`);
  console.log('download (bytes):');
  for (const file of [...report.size.files, {name: 'all', ...report.size.total}])
    console.log(`  ${file.name.padEnd(20)} raw ${String(file.raw).padStart(9)}  gzip ${String(file.gzip).padStart(8)}  brotli ${String(file.brotli).padStart(8)}`);
  if (options.json) fs.writeFileSync(options.json, JSON.stringify(report, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
