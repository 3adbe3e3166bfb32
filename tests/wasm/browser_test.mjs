// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core (which downloads no browser), the page served from
// 127.0.0.1 by a small static server in this process.
//
//     node browser_test.mjs --web BUILD-WASM/web --native BUILD/cli/korval --work DIR [--repetitions N]
//                           [--library BUILD/libkorval.so]
//
// Opens an example and runs it; the report (read with textContent, which
// keeps CR LF and form feeds), both pictures and the downloaded plot data
// file, JSON document, CSV files and calculation report must hold the
// native program's bytes (masked: the report's path line, as the page has no
// directory, and the output directory in the JSON document's list of files,
// which the page names by the files' names alone). A faulty input typed into
// the editor must get its findings at the lines of the faulty values; a file
// that is not text is refused and the editor keeps its text; a long run
// shows its progress before it ends, and one is cancelled. The page opened
// from file:// runs an example with the native bytes too. Measures the
// page's ready time and the SIMD module's full-capacity runs against the
// native SSE2 kernels, and takes screenshots (DIR/page.png, downloads.png,
// findings.png, progress.png, file.png). The server and the browser are always stopped.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
for (const required of ['web', 'native', 'work'])
  if (!args[required]) {
    console.error('usage: node browser_test.mjs --web DIR --native KORVAL --work DIR [--repetitions N]');
    process.exit(2);
  }
const web = path.resolve(args.web), native = path.resolve(args.native), work = path.resolve(args.work);
const here = path.dirname(fileURLToPath(import.meta.url));
// The library beside the program's folder, as the build lays them out.
const library = path.resolve(args.library ?? path.join(path.dirname(native), '..', 'libkorval.so'));
const repetitions = Number(args.repetitions ?? 3);
const EPOCH = '1700000000';
const PATH_LINE = '     Path to file locations      : ';
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

const results = [];
function check(name, ok, detail = '') {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` — ${detail}` : ''}`);
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const maskPath = (text) => text.split('\r\n').map((l) => (l.startsWith(PATH_LINE) ? PATH_LINE : l)).join('\r\n');
const latin1 = (buffer) => Buffer.from(buffer).toString('latin1');

// The native program on a file in its own directory, named as the page names
// it (the pictures' footer shows the name as given).
function runNative(name, text, kernels, pictures = true) {
  const stem = name.replace(/\.[^.]*$/, '');
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, name), text, 'latin1');
  const env = { ...process.env, SOURCE_DATE_EPOCH: EPOCH, TZ: 'UTC' };
  if (kernels) env.KORVAL_KERNELS = kernels;
  const started = process.hrtime.bigint();
  const files = pictures ? ['--json', `out/${stem}.json`, '--html', `out/${stem}.html`, '--csv', 'out'] : ['--no-plot'];
  const done = spawnSync(native, ['run', '--quiet', ...files, name, '-o', 'out'], { cwd: dir, env });
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  const read = (leaf) => {
    const file = path.join(dir, 'out', leaf);
    return fs.existsSync(file) ? fs.readFileSync(file) : null;
  };
  const json = read(`${stem}.json`);
  return {
    status: done.status, milliseconds, report: read(`${stem}.rpt`), plot: read(`${stem}.plt`), plan: read(`${stem}.svg`),
    profiles: read(`${stem}.profiles.svg`), html: read(`${stem}.html`), pointsCsv: read('points.csv'),
    sublayersCsv: read('sublayers.csv'),
    // The page names its files without a directory.
    json: json && Buffer.from(json.toString('utf8').split(`${path.join(dir, 'out')}/`).join('')),
  };
}

// A full-capacity problem: 775 sublayers, 150 points and 150 areas of one kind.
function fullCapacity(kind) {
  let seed = 2026;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const uniform = (lo, hi) => (lo + (hi - lo) * random()).toFixed(4);
  let text = 'FULL CAPACITY\nBENCHMARK\n1\n2 1 150 150\n1 2.0 120.0 1 1.0\n2 387.5 120.0 1 1.0\n1 4\nCLAY\n';
  text += '0.01 0.01\n1.0 2.0\n4.0 20.0\n12.0 400.0\n';
  for (let j = 1; j <= 150; ++j) text += `${j} ${uniform(-30, 30)} ${uniform(-30, 30)} 1\n`;
  for (let i = 1; i <= 150; ++i) {
    const turned = kind === 'rectangles' && i % 2 === 0;
    text += `A${i}\n${kind === 'circles' ? 2 : 1} ${uniform(-30, 30)} ${uniform(-30, 30)} ${uniform(1, 12)} ${uniform(1, 12)} ` +
      `${turned ? uniform(0.1, 3.0) : '0.0'} ${uniform(0.5, 4.0)} ${i % 3 === 0 ? '2.0' : '0.0'}\n`;
  }
  return text + '0\n1\n';
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.dat': 'text/plain' };
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  const file = path.join(web, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
  const target = file.endsWith('/') ? path.join(file, 'index.html') : file;
  if (!target.startsWith(web) || !fs.existsSync(target) || !fs.statSync(target).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(target)] ?? 'application/octet-stream' });
  fs.createReadStream(target).pipe(response);
});
let browser = null;
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'korval-chromium-'));
async function stopAll() {
  if (browser) await browser.close().catch(() => browser.process()?.kill('SIGKILL'));
  browser = null;
  server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => stopAll().finally(() => process.exit(130)));

async function main() {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/index.html?epoch=${EPOCH}`;
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('request', (r) => {
    if (!r.url().startsWith('http://127.0.0.1') && !r.url().startsWith('blob:')) pageErrors.push(`request to ${r.url()}`);
  });

  // Ready: from navigation to the engine loaded in the checking worker.
  const readyTimes = [];
  for (let i = 0; i < repetitions; ++i) {
    await page.goto(base, { waitUntil: 'load' });
    await page.waitForSelector('body[data-ready]', { timeout: 30000 });
    readyTimes.push(Number(await page.$eval('body', (b) => b.dataset.ready)));
  }
  const engineLine = await page.$eval('#engine', (e) => e.textContent);
  check('the page loads its engine', /simd module/.test(engineLine), engineLine);

  // An example, opened and run: the report, the pictures and a downloaded
  // file against the native program's.
  const exampleName = 'square_footing.dat';
  const exampleText = fs.readFileSync(path.join(web, 'examples', exampleName), 'latin1');
  const checked = async (after) => page.waitForFunction((n) => Number(document.body.dataset.checked ?? 0) > n, { timeout: 30000 }, after);
  const serial = async () => Number(await page.$eval('body', (b) => b.dataset.checked ?? 0));
  let before = await serial();
  await page.select('#examples', exampleName);
  await checked(before);
  const exampleFindings = await page.$$eval('#findings li', (items) => items.map((li) => li.dataset.severity));
  check('the example has no error or warning', !exampleFindings.some((s) => s !== 'note'), exampleFindings.join(', '));

  await page.click('#run');
  await page.waitForSelector('body[data-state="done"]', { timeout: 60000 });
  const report = await page.$eval('#report', (r) => r.textContent.replace(/page \d+ of \d+/g, ''));
  const expected = runNative(exampleName, exampleText);
  if (process.env.KORVAL_KEEP) fs.writeFileSync(path.join(work, 'page.rpt'), report, 'latin1');
  check('the report is the native report, byte for byte', maskPath(report) === maskPath(latin1(expected.report)),
    `${report.length} characters, ${await page.$eval('#report', (r) => r.dataset.pages)} pages`);
  const downloadsOf = () => page.$$eval('#downloads a', (links) => Object.fromEntries(links.map((a) => [a.download, a.href])));
  const links = await downloadsOf();
  const fetched = async (href) => page.evaluate((h) => fetch(h).then((r) => r.text()), href);
  check('the plan view is the native one', (await fetched(links['square_footing.svg'])) === expected.plan.toString('utf8'));
  check('the depth profiles are the native ones',
    (await fetched(links['square_footing.profiles.svg'])) === expected.profiles.toString('utf8'));
  const totals = await page.$$eval('#totals-table tbody tr', (rows) => rows.map((r) => r.cells[3].textContent));
  check('the totals list every point', totals.length === 3, totals.join(', '));

  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const download = async (name) => {
    await page.$eval(`#downloads a[download="${name}"]`, (a) => a.click());
    const file = path.join(downloads, name);
    for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
    return fs.existsSync(file) ? fs.readFileSync(file) : null;
  };
  const same = (mine, theirs) => mine != null && theirs != null && Buffer.compare(mine, theirs) === 0;
  check('the downloaded plot data file is the native one, CR LF kept', same(await download('square_footing.plt'), expected.plot));
  const json = await download('square_footing.json');
  check('the downloaded JSON document is the native one (directories of the files aside)', same(json, expected.json),
    `${json?.length} bytes`);
  if (process.env.KORVAL_KEEP && json) fs.writeFileSync(path.join(work, 'page.json'), json);
  // The other files by their links' bytes.
  const bytesOf = async (name) => Buffer.from(await page.evaluate(async (n) => {
    const a = document.querySelector(`#downloads a[download="${n}"]`);
    if (!a) return [];
    return Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()));
  }, name));
  for (const [name, theirs] of [['square_footing.html', expected.html], ['points.csv', expected.pointsCsv],
    ['sublayers.csv', expected.sublayersCsv]]) {
    const mine = await bytesOf(name);
    check(`the ${name} the page offers is the native one`, same(mine, theirs), `${mine.length} bytes`);
  }

  await page.click('[data-tab="downloads"]');
  await page.screenshot({ path: path.join(work, 'downloads.png') });
  await page.click('[data-tab="plan"]');
  await page.screenshot({ path: path.join(work, 'page.png') });
  await page.click('[data-tab="report"]');

  // A faulty input typed in: a unit system code that is neither 1 nor 2
  // (line 3), a layer bottom above the one before (line 6) and a curve
  // pressure of exactly 0.0 (line 9), each found at its line.
  const lines = exampleText.replace(/\r\n/g, '\n').split('\n');
  lines[2] = '3' + lines[2].slice(1);
  lines[5] = lines[5].replace('2 30.0', '2 5.0');
  lines[8] = lines[8].replace('0.0 0.025', '0.0 0.0');
  before = await serial();
  await page.$eval('#editor', (e, text) => {
    e.value = text;
    e.dispatchEvent(new Event('input'));
  }, lines.join('\n'));
  await checked(before);
  const findings = await page.$$eval('#findings li', (items) => items.map((li) => ({ line: Number(li.dataset.line), code: li.dataset.code, severity: li.dataset.severity })));
  const marks = await page.$$eval('#gutter div[class]', (rows) => rows.map((r) => `${r.dataset.line}:${r.className}`));
  for (const [line, code, severity] of [[3, 'unit-system', 'warning'], [6, 'layer-order', 'warning'], [9, 'zero-pressure', 'error']]) {
    const found = findings.some((f) => f.line === line && f.code === code && f.severity === severity);
    check(`finding ${code} (${severity}) at line ${line}`, found && marks.some((m) => m.startsWith(`${line}:`)), marks.join(' '));
  }
  await page.screenshot({ path: path.join(work, 'findings.png') });

  // A file that is not text is refused; the editor keeps its text.
  const binary = path.join(work, 'picture.dat');
  fs.writeFileSync(binary, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
  const textBefore = await page.$eval('#editor', (e) => e.value);
  const input = await page.$('#file');
  await input.uploadFile(binary);
  await page.waitForFunction(() => /not a text file/.test(document.getElementById('status').textContent), { timeout: 10000 });
  check('a file that is not text is refused, the text kept',
    (await page.$eval('#editor', (e) => e.value)) === textBefore, await page.$eval('#status', (s) => s.textContent));

  // Full capacity: the SIMD module in Chromium against the native SSE2
  // kernels, medians of the repetitions; the first run is also cancelled.
  for (const kind of ['rectangles', 'circles']) {
    const name = `full_${kind}.dat`;
    const text = fullCapacity(kind);
    fs.writeFileSync(path.join(work, name), text);
    await input.uploadFile(path.join(work, name));
    await page.waitForFunction((n) => document.getElementById('filename').textContent === n, {}, name);
    if (kind === 'rectangles') {
      await page.click('#run');
      await page.waitForSelector('body[data-state="running"]');
      await page.click('#cancel');
      const cancelled = await page.$eval('body', (b) => b.dataset.state);
      check('a run is cancelled and the page stays usable', cancelled === 'cancelled' && !(await page.$eval('#run', (b) => b.disabled)));
    }
    const wasm = [];
    let wasmReport = '';
    for (let i = 0; i < repetitions; ++i) {
      await page.click('#run');
      if (i === 0) {
        // Part of the points done, shown while the run goes on.
        const shown = await page.waitForFunction(() => {
          const m = /^(\d+)\/(\d+)$/.exec(document.body.dataset.progress ?? '');
          return m && Number(m[1]) < Number(m[2]) && document.body.dataset.state === 'running' &&
            [document.getElementById('progress-text').textContent, document.getElementById('progress').value];
        }, { timeout: 60000, polling: 10 }).then((h) => h.jsonValue(), () => null);
        check(`full capacity (${kind}): the progress shows points done while the run goes on`,
          shown != null && /^stresses at \d+ of 150 points$/.test(shown[0]) && shown[1] > 0, JSON.stringify(shown));
        if (kind === 'rectangles') await page.screenshot({ path: path.join(work, 'progress.png') });
      }
      await page.waitForSelector('body[data-state="done"]', { timeout: 120000 });
      wasm.push(Number(await page.$eval('body', (b) => b.dataset.milliseconds)));
      wasmReport = await page.$eval('#report', (r) => r.textContent.replace(/page \d+ of \d+/g, ''));
    }
    // The native library's korval_run_execute on the same input, the
    // outputs in memory as the page keeps them, its SSE2 kernels forced.
    const nativeResult = runNative(name, text, 'sse2', false);
    check(`full capacity (${kind}): the report is the native report`, maskPath(wasmReport) === maskPath(latin1(nativeResult.report)));
    const timed = spawnSync('/usr/bin/python3', [path.join(here, 'native_execute.py'), '--library', library,
      '--input', path.join(work, name), '--repetitions', String(repetitions)],
    { env: { ...process.env, KORVAL_KERNELS: 'sse2' }, encoding: 'utf8' });
    const nativeRuns = timed.stdout.split('\n').filter((l) => l !== '').map(Number);
    check(`full capacity (${kind}): the native library timed`, timed.status === 0 && nativeRuns.length === repetitions, timed.stderr);
    console.log(`measure: full capacity ${kind}: korval_run_execute, wasm SIMD in Chromium ${median(wasm).toFixed(0)} ms ` +
      `(${wasm.map((t) => t.toFixed(0)).join(', ')}), native SSE2 ${median(nativeRuns).toFixed(0)} ms ` +
      `(${nativeRuns.map((t) => t.toFixed(0)).join(', ')}), ratio ${(median(wasm) / median(nativeRuns)).toFixed(2)}`);
  }
  console.log(`measure: page ready ${median(readyTimes)} ms after navigation (median of ${readyTimes.join(', ')})`);

  // Opened from the built folder itself (file://): the engine from a Blob
  // worker, the example from the page's own script, the same report.
  const filePage = await browser.newPage();
  await filePage.setViewport({ width: 1400, height: 900 });
  filePage.on('pageerror', (e) => pageErrors.push(`file://: ${e.message}`));
  await filePage.goto(`file://${web}/index.html?epoch=${EPOCH}`, { waitUntil: 'load' });
  const fileReady = await filePage.waitForSelector('body[data-ready]', { timeout: 30000 }).then(() => true, () => false);
  const fileEngine = await filePage.$eval('#engine', (e) => e.textContent);
  check('opened from file://, the page loads its engine', fileReady && /simd module/.test(fileEngine), fileEngine);
  if (fileReady) {
    await filePage.select('#examples', exampleName);
    await filePage.waitForFunction((n) => document.getElementById('filename').textContent === n, { timeout: 10000 }, exampleName);
    await filePage.click('#run');
    await filePage.waitForSelector('body[data-state="done"]', { timeout: 60000 });
    const fileReport = await filePage.$eval('#report', (r) => r.textContent.replace(/page \d+ of \d+/g, ''));
    check('opened from file://, the report is the native report', maskPath(fileReport) === maskPath(latin1(expected.report)));
    const fileJson = await filePage.evaluate(async () =>
      Array.from(new Uint8Array(await (await fetch(document.querySelector('#downloads a[download$=".json"]').href)).arrayBuffer())));
    check('opened from file://, the JSON document is the native one', Buffer.compare(Buffer.from(fileJson), expected.json) === 0);
    await filePage.screenshot({ path: path.join(work, 'file.png') });
  }
  await filePage.close();
  check('no page error and no request beyond 127.0.0.1', pageErrors.length === 0, pageErrors.join('; '));
}

try {
  await main();
} catch (e) {
  check('the browser test ran to its end', false, e.stack);
} finally {
  await stopAll();
}
const failed = results.filter((ok) => !ok).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
