// The web page in a real browser: serves the built folder on localhost, drives Debian's
// headless Chromium through puppeteer-core and checks the presentation, its sound, the module
// player and that the page's renders equal the native program's.
//
//   node tests/web/browser_test.mjs build/web [--native build/ci-release/veska] [--screenshot PNG]
//
// The browser is VESKA_CHROMIUM, else chromium-headless-shell or chromium on PATH. Without the
// native program the render comparison and the error-message comparison are skipped.
import {execFileSync, spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {copyFileSync, createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync,
        writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {basename, dirname, extname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const corpus = resolve(here, '../corpus/modules');
const args = process.argv.slice(2);
const site = resolve(args[0] ?? 'build/web');
const nativeAt = args.indexOf('--native');
const native = nativeAt >= 0 ? resolve(args[nativeAt + 1]) : null;
// --screenshot PATH: the page a few seconds into the presentation, as the README shows it.
const screenshotAt = args.indexOf('--screenshot');
const screenshot = screenshotAt >= 0 ? resolve(args[screenshotAt + 1]) : null;
// The two modules whose first ten seconds must come out of the page as they come out of the
// native program, one of each format (the S3M's 16 voices give the card a rate of 38587.5 Hz);
// and the one dropped onto the page.
const hashedModules = ['bb_bb.s3m', 'freedroid-data_dreamfish-sanxion.mod'];
const droppedModule = 'gweled_autonom.s3m';
// Short enough to save whole as a WAV file.
const savedModule = 'circuslinux-data_hiscreen.mod';

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures++;
}

function findChromium() {
  if (process.env.VESKA_CHROMIUM) return process.env.VESKA_CHROMIUM;
  for (const name of ['chromium-headless-shell', 'chromium']) {
    for (const dir of (process.env.PATH ?? '').split(':')) {
      const path = join(dir, name);
      if (dir && existsSync(path)) return path;
    }
  }
  throw new Error('no Chromium found: install chromium-headless-shell or set VESKA_CHROMIUM');
}

// The built folder on an address of its own; every request is noted.
const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
               '.wasm': 'application/wasm'};
function serve() {
  return new Promise((done) => {
    const server = createServer((request, response) => {
      let path = join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
      if (path === site || path === `${site}/`) path = join(site, 'index.html');
      if (!path.startsWith(site) || !existsSync(path) || !statSync(path).isFile()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[extname(path)] ?? 'application/octet-stream'});
      createReadStream(path).pipe(response);
    });
    server.listen(0, '127.0.0.1', () => done(server));
  });
}

// A WAV file's rate and sample data (the chunks walked, so a JUNK or an extensible fmt is fine).
function readWav(path) {
  const file = readFileSync(path);
  let rate = 0;
  for (let at = 12; at + 8 <= file.length;) {
    const id = file.toString('latin1', at, at + 4);
    const size = file.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = file.readUInt32LE(at + 12);
    if (id === 'data') return {rate, data: file.subarray(at + 8, at + 8 + size)};
    at += 8 + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

// SHA-256 of the first frames of a WAV file's 16-bit stereo samples (all of them by default).
function wavSha256(path, frames = Infinity) {
  const {rate, data} = readWav(path);
  const part = data.subarray(0, Math.min(data.length, frames * 4));
  return {rate, frames: part.length / 4, sha256: createHash('sha256').update(part).digest('hex')};
}

async function openPage(browser, origin, query, problems) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) {
      problems.push(`request to another address: ${url}`);
    }
  });
  await page.goto(`${origin}/${query}`, {waitUntil: 'load'});
  page.on('console', (m) => { if (process.env.VESKA_WEB_VERBOSE) console.log(`  page: ${m.text()}`); });
  try {
    await page.waitForFunction(() => window.veskaStats?.ready || window.veskaStats?.errors.length, {timeout: 20000});
  } catch (e) {
    throw new Error(`the page did not start: ${problems.join('; ') || e.message}`);
  }
  return page;
}

// The canvas's pixels: how many are not black, and a hash to tell frames apart.
const canvasLook = (page) => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0;
  let hash = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] | data[i + 1] | data[i + 2]) lit++;
    hash = (hash * 31 + data[i] + data[i + 1] * 7 + data[i + 2] * 13) | 0;
  }
  return {lit, hash};
});

async function dropFile(page, path) {
  const bytes = readFileSync(path).toString('base64');
  await page.evaluate((name, base64) => {
    const raw = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([raw], name));
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, basename(path), bytes);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  for (const name of ['index.html', 'veska.js', 'veska.wasm']) {
    if (!existsSync(join(site, name))) throw new Error(`${site}/${name} missing: run scripts/web.sh build`);
  }
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = mkdtempSync(join(tmpdir(), 'veska-chromium-'));
  const chromium = findChromium();
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 `--user-data-dir=${profile}`];
  // The sandbox needs an unprivileged user; only a root run (CI) goes without it.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: 'shell', args: flags,
                                          defaultViewport: {width: 1000, height: 860}});
  console.log(`browser: ${await browser.version()} (${chromium})`);
  try {
    // Sizes of what the page loads.
    let total = 0;
    for (const name of ['index.html', 'veska.css', 'veska-page.js', 'veska-worklet.js', 'veska.js',
                        'veska.wasm', 'veska.ini', 'veska.wav', 'veska.dll']) {
      total += statSync(join(site, name)).size;
    }
    const wasmGzip = execFileSync('gzip', ['-9c', join(site, 'veska.wasm')]).length;
    console.log(`page files: ${total} bytes; veska.wasm ${statSync(join(site, 'veska.wasm')).size} bytes, ${wasmGzip} gzipped`);
    check(total < 2 * 1024 * 1024, 'the page files total under 2 MB', `${total} bytes`);
    check(wasmGzip < 1024 * 1024, 'veska.wasm under 1 MB compressed', `${wasmGzip} bytes`);

    // The presentation in real time, its sound through the worklet.
    {
      const problems = [];
      const page = await openPage(browser, origin, '', problems);
      await page.click('#start');
      const started = Date.now();
      let first = null;
      let changed = false;
      while (Date.now() - started < 2000 && !changed) {
        const look = await canvasLook(page);
        if (look.lit > 0) {
          if (first === null) first = look.hash;
          else if (look.hash !== first) changed = true;
        }
        await sleep(50);
      }
      check(changed, 'after the start click the canvas shows lit, changing frames within 2 s',
            `${Date.now() - started} ms`);
      await sleep(1000);
      const stats = await page.evaluate(() => window.veskaStats);
      check(stats.audioPeak > 0.01, 'the AudioWorklet plays non-silent sound', `peak ${stats.audioPeak.toFixed(3)}`);
      // A frame is shown once its sound is heard, by the next refresh of the display.
      check(stats.framesShown > 30 && stats.frameLagMs < 60, 'each frame is shown as its sound plays',
            `${stats.framesShown} frames, at most ${stats.frameLagMs.toFixed(1)} ms off`);
      if (screenshot) {
        await sleep(5000);
        await page.screenshot({path: screenshot});
        console.log(`screenshot: ${screenshot}`);
      }
      check(problems.length === 0 && stats.errors.length === 0, 'no errors on the console (presentation)',
            [...problems, ...stats.errors].join('; '));
      await page.close();
    }

    // The module player: a dropped corpus module plays and its position advances; a bad file
    // gets the native player's message.
    {
      const problems = [];
      const page = await openPage(browser, origin, '', problems);
      await page.click('#start');  // the user's gesture that lets the page make sound
      await sleep(300);
      await dropFile(page, join(corpus, droppedModule));
      await page.waitForFunction(() => window.veskaStats.module, {timeout: 5000});
      await page.evaluate(() => { window.veskaStats.audioPeak = 0; });
      const before = await page.evaluate(() => ({...window.veskaStats.module}));
      await sleep(2500);
      const after = await page.evaluate(() => ({...window.veskaStats.module}));
      const title = await page.$eval('#title', (e) => e.textContent);
      if (native) {
        const info = execFileSync(native, ['info', join(corpus, droppedModule)], {encoding: 'utf8'});
        const nativeTitle = /^title:\s*(.*)$/m.exec(info)?.[1].trim() || '(no title)';
        check(title === nativeTitle, 'the page shows the title veska info gives', `"${title}", native "${nativeTitle}"`);
      }
      const advanced = after.order * 64 + after.row > before.order * 64 + before.row;
      check(advanced, `dropping ${droppedModule} plays it and its position advances`,
            `title "${title}", order ${before.order} row ${before.row} -> order ${after.order} row ${after.row}`);
      const peak = await page.evaluate(() => window.veskaStats.audioPeak);
      check(peak > 0.01, 'the module sounds', `peak ${peak.toFixed(3)}`);

      // Seeking by order: the slider moves the song to the start of that order position; pause
      // holds it there.
      await page.$eval('#seek', (e) => { e.value = '3'; e.dispatchEvent(new Event('change')); });
      await sleep(400);
      const sought = await page.evaluate(() => ({...window.veskaStats.module}));
      check(sought.order === 3 && sought.row < 32, 'seeking to order 3 plays from there',
            `order ${sought.order} row ${sought.row}`);
      await page.click('#module-pause');
      await sleep(200);
      const held = await page.$eval('#position', (e) => e.textContent);
      await sleep(600);
      const stillHeld = await page.$eval('#position', (e) => e.textContent);
      check(held === stillHeld && held.includes('paused'), 'pause holds the song', `"${held}" -> "${stillHeld}"`);
      await page.click('#module-pause');

      // Files that are no module, each with the line the native player gives for it.
      const badDir = mkdtempSync(join(tmpdir(), 'veska-bad-'));
      const s3m = readFileSync(join(corpus, hashedModules[0]));
      const badFiles = [
        ['noise.mod', Buffer.from(Array.from({length: 300}, (_, i) => (i * 7919 + 13) & 255))],
        ['empty.s3m', Buffer.alloc(0)],
        ['cut-short.s3m', s3m.subarray(0, 200)],
      ];
      for (const [name, bytes] of badFiles) {
        writeFileSync(join(badDir, name), bytes);
        await page.evaluate(() => { document.getElementById('message').textContent = ''; });
        await dropFile(page, join(badDir, name));
        await page.waitForFunction(() => document.getElementById('message').textContent !== '', {timeout: 5000})
          .catch(() => {});
        const message = await page.$eval('#message', (e) => e.textContent);
        if (native) {
          const run = spawnSync(native, ['info', name], {cwd: badDir, encoding: 'utf8'});
          const nativeLine = run.stderr.trim().split('\n').pop();
          check(message === nativeLine, `${name} gets the native player's message`,
                `page "${message}", native "${nativeLine}"`);
        } else {
          check(message.startsWith(`veska: ${name}: `), `${name} gets a message naming it`, message);
        }
      }
      rmSync(badDir, {recursive: true});

      // Save as WAV: the whole song rendered in the page and downloaded, the native render's samples.
      const downloads = mkdtempSync(join(tmpdir(), 'veska-downloads-'));
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      await dropFile(page, join(corpus, savedModule));
      await page.waitForFunction((n) => window.veskaStats.module?.name === n, {timeout: 5000}, savedModule);
      await page.click('#save');
      const saved = join(downloads, savedModule.replace(/\.[^.]*$/, '.wav'));
      for (let waited = 0; !existsSync(saved) && waited < 20000; waited += 100) await sleep(100);
      await sleep(200);
      if (!existsSync(saved)) {
        check(false, `save as WAV downloads ${basename(saved)}`);
      } else {
        const web = wavSha256(saved);
        console.log(`saved  ${basename(saved)}: ${web.frames} frames at ${web.rate} Hz, sha256 ${web.sha256}`);
        if (native) {
          const out = join(downloads, 'native.wav');
          execFileSync(native, ['render', '--native-rate', '--output', out, join(corpus, savedModule)],
                       {stdio: ['ignore', 'ignore', 'pipe']});
          const ref = wavSha256(out);
          console.log(`native render ${savedModule}: ${ref.frames} frames at ${ref.rate} Hz, sha256 ${ref.sha256}`);
          check(web.sha256 === ref.sha256 && web.rate === ref.rate,
                'save as WAV gives the whole song as the native render does');
        } else {
          check(web.frames > 0, 'save as WAV gives the song', `${web.frames} frames`);
        }
      }
      rmSync(downloads, {recursive: true});
      check(problems.length === 0, 'no errors on the console (module player)', problems.join('; '));
      await page.close();
    }

    // The page's card output at the card's rate equals the native render's.
    {
      const problems = [];
      const page = await openPage(browser, origin, '', problems);
      const work = mkdtempSync(join(tmpdir(), 'veska-render-'));
      for (const name of hashedModules) {
        const bytes = readFileSync(join(corpus, name)).toString('base64');
        const web = await page.evaluate(async (n, base64) => {
          const raw = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
          window.veskaPage.writeModule(n, raw);
          return window.veskaPage.renderedSha256(n, 10);
        }, name, bytes);
        console.log(`web    render ${name}: ${web.frames} frames at ${web.rate} Hz, sha256 ${web.sha256}`);
        if (!native) continue;
        // The native render of the whole pass, its first ten seconds compared: a cut would
        // end the file with a short fade that the card's own output does not have.
        const out = join(work, `${name}.wav`);
        execFileSync(native, ['render', '--native-rate', '--output', out, join(corpus, name)],
                     {stdio: ['ignore', 'ignore', 'pipe']});
        const ref = wavSha256(out, web.frames);
        console.log(`native render ${name}: first ${ref.frames} frames at ${ref.rate} Hz, sha256 ${ref.sha256}`);
        check(web.sha256 === ref.sha256 && web.frames === ref.frames && web.rate === ref.rate &&
              Math.abs(web.frames - 10 * web.rate) <= 5,
              `the page renders ten seconds of ${name} as the native program does`);
      }
      rmSync(work, {recursive: true});
      check(problems.length === 0, 'no errors on the console (renders)', problems.join('; '));
      await page.close();
    }

    // Fast mode: the presentation on virtual time to its end, the closing text on the page.
    {
      const problems = [];
      const page = await openPage(browser, origin, '?fast', problems);
      await page.click('#start');
      await page.waitForFunction(() => window.veskaStats.presentation === 'ended', {timeout: 180000, polling: 200});
      const stats = await page.evaluate(() => window.veskaStats);
      await page.waitForFunction(() => document.getElementById('closing').textContent.trim() !== '', {timeout: 5000})
        .catch(() => {});
      const closing = await page.$eval('#closing', (e) => e.textContent.trim());
      console.log(`fast mode: ${stats.virtualSeconds.toFixed(1)} s of machine time at ${stats.machineSpeed.toFixed(1)}x real time, exit code ${stats.exitCode}`);
      check(stats.exitCode === 0, 'the presentation runs to its end in fast mode');
      check(closing.length > 0, 'the closing text is on the page', JSON.stringify(closing.slice(0, 60)));
      check(stats.machineSpeed >= 20, 'the machine runs at 20x real time or more in fast mode',
            `${stats.machineSpeed.toFixed(1)}x`);
      check(problems.length === 0 && stats.errors.length === 0, 'no errors on the console (fast mode)',
            [...problems, ...stats.errors].join('; '));
      await page.close();
    }

    // A presentation file dropped onto the page replaces the bundled one: a damaged song ends
    // the presentation as it ends the native program.
    {
      const problems = [];
      const page = await openPage(browser, origin, '?fast', problems);
      const dir = mkdtempSync(join(tmpdir(), 'veska-data-'));
      const damaged = Buffer.from(Array.from({length: 500}, (_, i) => (i * 31 + 7) & 255));
      writeFileSync(join(dir, 'VESKA.WAV'), damaged);
      await dropFile(page, join(dir, 'VESKA.WAV'));
      await page.click('#start');
      await page.waitForFunction(() => window.veskaStats.presentation === 'ended', {timeout: 30000, polling: 100});
      const stats = await page.evaluate(() => window.veskaStats);
      await sleep(200);
      const closing = await page.$eval('#closing', (e) => e.textContent.trim());
      if (native) {
        for (const name of ['veska.ini', 'veska.dll']) copyFileSync(join(site, name), join(dir, name));
        const run = spawnSync(native, ['--data-dir', dir, '--wav', join(dir, 'out.wav')], {encoding: 'utf8'});
        const nativeText = run.stdout.trim();
        check(stats.exitCode === run.status && closing === nativeText,
              'a dropped damaged veska.wav ends the presentation as it ends the native program',
              `page ${stats.exitCode} "${closing}", native ${run.status} "${nativeText}"`);
      } else {
        check(stats.exitCode !== 0 && closing !== '', 'a dropped damaged veska.wav ends the presentation with a message',
              `${stats.exitCode} "${closing}"`);
      }
      rmSync(dir, {recursive: true});
      check(problems.length === 0, 'no errors on the console (own presentation files)', problems.join('; '));
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, {recursive: true, force: true});
  }
  if (failures > 0) {
    console.log(`${failures} browser check(s) failed`);
    process.exit(1);
  }
  console.log('All browser checks passed.');
}

main().catch((e) => {
  console.error(`browser tests: ${e.stack ?? e}`);
  process.exit(1);
});
