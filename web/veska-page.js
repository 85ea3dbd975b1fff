// The page around the program: the presentation on a canvas with its sound through an
// AudioWorklet (the sound's clock decides when each picture is shown), and the module player.
'use strict';

const params = new URLSearchParams(location.search);
// ?fast: the presentation runs on virtual time, as fast as the machine goes, without sound.
const fastMode = params.has('fast');
const dataFiles = ['veska.ini', 'veska.wav', 'veska.dll'];
const $ = (id) => document.getElementById(id);

// What the page reports about itself (the browser tests read it).
const stats = {
  ready: false,
  framesShown: 0,
  frameLagMs: 0,         // the most a shown frame was off the sound being heard
  audioPeak: 0,
  presentation: 'idle',  // idle, running, paused, ended
  machineSpeed: 0,       // virtual seconds per wall second of the last fast run
  virtualSeconds: 0,
  exitCode: null,
  errors: [],
};
window.veskaStats = stats;

// ---- sound -------------------------------------------------------------------------------

class Speakers {
  constructor() {
    this.context = null;
    this.node = null;
    this.pushed = 0;     // card frames handed over
    this.consumed = 0;   // card frames played, as last reported
    this.reportedAt = 0; // the audio clock at that report
    this.step = 1;
  }

  // Made (or remade at another rate) inside a user gesture or after one.
  async open(rate) {
    if (this.context && this.context.sampleRate === rate) return;
    if (this.context) await this.context.close();
    this.context = new AudioContext({sampleRate: rate, latencyHint: 'interactive'});
    await this.context.audioWorklet.addModule('veska-worklet.js');
    this.node = new AudioWorkletNode(this.context, 'veska-output',
                                     {numberOfInputs: 0, outputChannelCount: [2]});
    this.node.port.onmessage = (event) => {
      this.consumed = event.data.consumed;
      this.reportedAt = event.data.time;
      if (event.data.peak > 0) stats.audioPeak = Math.max(stats.audioPeak, event.data.peak);
    };
    this.node.connect(this.context.destination);
    this.pushed = 0;
    this.consumed = 0;
    // Outside a user's gesture (a file dropped before any click) the browser holds the sound
    // back until the next one.
    await Promise.race([this.context.resume(), new Promise((r) => setTimeout(r, 300))]);
    if (this.context.state !== 'running') {
      showMessage('Click anywhere on the page to let it play sound.', true);
      document.addEventListener('pointerdown', () => {
        this.context?.resume();
        if ($('message').textContent.startsWith('Click anywhere')) showMessage('');
      }, {once: true});
    }
  }

  push(interleaved, rate) {
    if (!this.node) return;
    const count = interleaved.length / 2;
    const left = new Float32Array(count);
    const right = new Float32Array(count);
    for (let i = 0; i < count; i++) {
      left[i] = interleaved[2 * i] / 32768;
      right[i] = interleaved[2 * i + 1] / 32768;
    }
    this.step = rate / this.context.sampleRate;
    this.node.port.postMessage({left, right, step: this.step}, [left.buffer, right.buffer]);
    this.pushed += count;
  }

  // Card frames played by now, carried on from the last report at the sound's pace.
  played() {
    if (!this.context) return 0;
    const since = Math.max(0, this.context.currentTime - this.reportedAt);
    return Math.min(this.pushed, this.consumed + since * this.context.sampleRate * this.step);
  }

  // Card frames being heard now (what left the worklet still has the output's latency to go).
  heard() {
    if (!this.context) return 0;
    const latency = this.context.outputLatency || this.context.baseLatency || 0;
    return Math.max(0, this.played() - latency * this.context.sampleRate * this.step);
  }

  ahead() { return this.pushed - this.played(); }

  // Card frames to keep queued: enough to bridge the browser's turns, which come at most once a
  // second while the page is hidden.
  wanted(seconds) {
    const rate = this.context ? this.context.sampleRate * this.step : 44100;
    return rate * (document.hidden ? 1.5 : seconds);
  }

  flush() {
    if (!this.node) return;
    this.pushed = Math.floor(this.played());
    this.consumed = this.pushed;
    this.node.port.postMessage({flush: true, consumed: this.pushed});
  }

  suspend() { if (this.context) this.context.suspend(); }
  resume() { if (this.context) this.context.resume(); }
}

const speakers = new Speakers();

// ---- the screen --------------------------------------------------------------------------

const canvas = $('canvas');
const screen = $('screen');
const draw = canvas.getContext('2d');
let waitingFrames = [];  // {image, audioFrame}, in order

function showImage(image) {
  draw.putImageData(image, 0, 0);
  stats.framesShown++;
}

// The largest whole scale of 320 x 240 (the picture at 4:3) that fits, else 4:3 as large as fits.
function fitCanvas() {
  const width = screen.clientWidth;
  const height = screen.clientHeight;
  let scale = Math.floor(Math.min(width / 320, height / 240));
  if (scale < 1) scale = Math.min(width / 320, height / 240);
  canvas.style.width = `${320 * scale}px`;
  canvas.style.height = `${240 * scale}px`;
}
new ResizeObserver(fitCanvas).observe(screen);

function showDueFrames() {
  const heard = speakers.heard();
  let due = null;
  while (waitingFrames.length > 0 && waitingFrames[0].audioFrame <= heard) due = waitingFrames.shift();
  if (due) {
    showImage(due.image);
    // How far the picture is from its sound, for the tests.
    const rate = speakers.context.sampleRate * speakers.step;
    stats.frameLagMs = Math.max(stats.frameLagMs, Math.abs(heard - due.audioFrame) / rate * 1000);
  }
  requestAnimationFrame(showDueFrames);
}
requestAnimationFrame(showDueFrames);

// ---- the presentation --------------------------------------------------------------------

let veska = null;
let presentationPaused = false;
let stopRequested = false;
let presentationEnd = null;  // resolves when a stop request has been carried out
let consoleText = '';

const page = {
  frame(rgba, width, height, audioFrame) {
    const image = new ImageData(new Uint8ClampedArray(rgba), width, height);
    if (fastMode) {
      showImage(image);
    } else {
      // Nobody sees a hidden page: only the latest frame waits.
      if (document.hidden) waitingFrames = [];
      waitingFrames.push({image, audioFrame});
    }
  },
  audio(samples, rate) { speakers.push(samples, rate); },
  console(text) {
    consoleText += text;
    if (fastMode) return;
    $('closing').textContent = consoleText;
  },
  audioAhead() { return speakers.ahead(); },
  audioWanted() { return speakers.wanted(0.12); },
  paused() { return presentationPaused; },
  stopRequested() { return stopRequested; },
  presentationEnded(exitCode, stopped, virtualSeconds, wallMs) {
    stats.exitCode = exitCode;
    stats.virtualSeconds = virtualSeconds;
    stats.presentation = stopped ? 'idle' : 'ended';
    if (fastMode && wallMs > 0) stats.machineSpeed = virtualSeconds / (wallMs / 1000);
    // The frames still waiting are shown as their sound plays out; the text comes at the end.
    const left = Math.max(0, (speakers.pushed - speakers.heard()) / (speakers.context?.sampleRate || 44100));
    setTimeout(() => {
      $('closing').textContent = consoleText.replace(/\r/g, '');
      if (!stopped) setStatus(fastMode
        ? `ended after ${virtualSeconds.toFixed(1)} s of machine time, ${stats.machineSpeed.toFixed(1)}× real time`
        : 'ended');
    }, stopped ? 0 : left * 1000);
    $('pause').disabled = true;
    $('start').hidden = false;
    $('start').textContent = 'Click to start again';
    stopRequested = false;
    if (presentationEnd) presentationEnd();
    presentationEnd = null;
  },
};

function setStatus(text) { $('status').textContent = text; }

async function startPresentation() {
  $('start').hidden = true;
  await stopModule();
  consoleText = '';
  $('closing').textContent = '';
  waitingFrames = [];
  if (!fastMode) await speakers.open(44100);
  presentationPaused = false;
  stats.presentation = 'running';
  $('pause').disabled = false;
  $('pause').textContent = 'Pause';
  setStatus(fastMode ? 'running on virtual time' : '');
  veska._veska_presentation_start(fastMode ? 1 : 0);
}

// Asks a running presentation to stop and waits until it has.
function stopPresentation() {
  if (stats.presentation !== 'running' && stats.presentation !== 'paused') return Promise.resolve();
  return new Promise((resolve) => {
    presentationEnd = resolve;
    stopRequested = true;
    presentationPaused = false;
    waitingFrames = [];
    speakers.flush();
  });
}

function togglePresentationPause() {
  if (stats.presentation !== 'running' && stats.presentation !== 'paused') return;
  presentationPaused = !presentationPaused;
  stats.presentation = presentationPaused ? 'paused' : 'running';
  $('pause').textContent = presentationPaused ? 'Resume' : 'Pause';
  setStatus(presentationPaused ? 'paused' : '');
  if (presentationPaused) speakers.suspend(); else speakers.resume();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else screen.requestFullscreen().catch(() => {});
}

// ---- the module player -------------------------------------------------------------------

let module = null;  // {name, rate, paused, ended}
let feeding = null;

function showMessage(text, info) {
  $('message').textContent = text;
  $('message').className = info ? 'info' : '';
}

// Calls body with text as a C string. (ccall is not used: while the program's main loop waits
// through Asyncify it takes any call for an asynchronous one.)
function withCString(text, body) {
  const size = veska.lengthBytesUTF8(text) + 1;
  const at = veska._malloc(size);
  try {
    veska.stringToUTF8(text, at, size);
    return body(at);
  } finally {
    veska._free(at);
  }
}

function writeFile(dir, name, bytes) {
  if (!veska.FS.analyzePath(dir).exists) veska.FS.mkdir(dir);
  const path = `${dir}/${name}`;
  veska.FS.writeFile(path, bytes);
  return path;
}

async function openFile(name, bytes) {
  const lower = name.toLowerCase();
  if (dataFiles.includes(lower)) {
    // The presentation's own files are looked up by these names, whatever their case.
    writeFile('/data', lower, bytes);
    showMessage(`${lower} replaces the presentation's own from its next start`, true);
    return;
  }
  if (name.includes('/') || name === '.' || name === '..') {
    showMessage(`veska: ${name}: not a file name veska can open`);
    return;
  }
  await stopPresentation();
  await stopModule();
  writeFile('/modules', name, bytes);
  const code = withCString(name, (text) => veska._veska_module_open(text));
  if (code !== 0) {
    showMessage(veska.UTF8ToString(veska._veska_last_error()));
    $('song').hidden = true;
    return;
  }
  showMessage('');
  const rate = veska._veska_module_rate();
  module = {name, rate, paused: false, ended: false};
  $('title').textContent = veska.UTF8ToString(veska._veska_module_title()) || '(no title)';
  $('filename').textContent = name;
  const state = moduleState();
  $('seek').max = String(Math.max(0, state.orderCount - 1));
  $('meters').replaceChildren(...Array.from({length: state.channels}, (_, channel) => {
    const meter = document.createElement('div');
    meter.className = 'meter';
    meter.title = `channel ${channel + 1}`;
    meter.append(document.createElement('div'));
    meter.firstChild.className = 'level';
    return meter;
  }));
  $('song').hidden = false;
  $('module-pause').textContent = 'Pause';
  await speakers.open(rate);
  feeding = setInterval(feedModule, 20);
  feedModule();
}

function moduleState() {
  const at = veska._veska_module_state() >> 2;
  const v = veska.HEAP32.subarray(at, at + 8);
  return {order: v[0], orderCount: v[1], pattern: v[2], row: v[3], speed: v[4], tempo: v[5],
          channels: v[6], ended: v[7] !== 0};
}

// Keeps a quarter of a second of sound queued ahead of the speakers.
function feedModule() {
  if (!module || module.paused) return;
  while (speakers.ahead() < speakers.wanted(0.25)) {
    const frames = veska._veska_module_play(0.05);
    if (frames < 0) {
      showMessage(veska.UTF8ToString(veska._veska_last_error()));
      stopModule();
      return;
    }
    if (frames === 0) break;
    const at = veska._veska_module_sound() >> 1;
    speakers.push(veska.HEAP16.slice(at, at + frames * 2), module.rate);
    veska._veska_module_sound_taken();
  }
  const state = moduleState();
  module.ended = state.ended;
  stats.module = {name: module.name, ...state};
}

function showModule() {
  if (module) {
    const s = moduleState();
    $('position').textContent = `order ${s.order + 1} / ${s.orderCount} · pattern ${s.pattern} · row ${String(s.row).padStart(2, '0')} · speed ${s.speed} tempo ${s.tempo}${module.ended ? ' · ended' : ''}${module.paused ? ' · paused' : ''}`;
    if (document.activeElement !== $('seek')) $('seek').value = String(s.order);
    const at = veska._veska_module_levels() >> 2;
    const levels = veska.HEAPF32.subarray(at, at + s.channels);
    const bars = $('meters').children;
    for (let i = 0; i < bars.length && i < levels.length; i++) {
      bars[i].firstChild.style.height = `${Math.round(levels[i] * 100)}%`;
    }
  }
  requestAnimationFrame(showModule);
}
requestAnimationFrame(showModule);

async function stopModule() {
  if (feeding) clearInterval(feeding);
  feeding = null;
  if (module) veska._veska_module_close();
  module = null;
  speakers.flush();
}

function toggleModulePause() {
  if (!module) return;
  module.paused = !module.paused;
  $('module-pause').textContent = module.paused ? 'Resume' : 'Pause';
  if (module.paused) speakers.suspend(); else speakers.resume();
}

function seekModule(order) {
  if (!module) return;
  veska._veska_module_seek(order);
  speakers.flush();
  module.ended = false;
  feedModule();
}

// Renders a module's card output from its first row (one pass, or the first seconds), giving
// the page its turn between slices. Returns {rate, samples} or throws the player's message.
async function renderModule(name, seconds, progress) {
  await stopPresentation();
  await stopModule();
  if (withCString(name, (text) => veska._veska_render_open(text, seconds)) !== 0) {
    throw new Error(veska.UTF8ToString(veska._veska_last_error()));
  }
  for (;;) {
    const done = veska._veska_render_step(50);
    if (done < 0) throw new Error(veska.UTF8ToString(veska._veska_last_error()));
    if (done === 1) break;
    if (progress) progress(veska._veska_render_seconds());
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

async function saveAsWav() {
  if (!module) return;
  const name = module.name;
  try {
    await renderModule(name, 0, (s) => showMessage(`rendering ${name}: ${s.toFixed(0)} s`, true));
    const at = veska._veska_render_wav();
    const bytes = veska.HEAPU8.slice(at, at + veska._veska_render_wav_size());
    const seconds = veska._veska_render_frames() / veska._veska_render_rate();
    veska._veska_render_close();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
    link.download = name.replace(/\.[^.]*$/, '') + '.wav';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    showMessage(`saved ${link.download}: ${seconds.toFixed(2)} s at ${veska._veska_module_rate() || ''}`.replace(/ at $/, ''), true);
  } catch (e) {
    showMessage(e.message);
  }
  // The song is ready to play again from its start.
  const bytes = veska.FS.readFile(`/modules/${name}`);
  await openFile(name, bytes);
  toggleModulePause();
}

// For the browser tests: the card output of a module's first seconds, hashed.
async function renderedSha256(name, seconds) {
  await renderModule(name, seconds);
  const at = veska._veska_render_samples();
  const frames = veska._veska_render_frames();
  const rate = veska._veska_render_rate();
  const bytes = veska.HEAPU8.slice(at, at + frames * 4);
  veska._veska_render_close();
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  const sha256 = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  return {rate, frames, sha256};
}

// ---- input -------------------------------------------------------------------------------

async function openFiles(files) {
  for (const file of files) {
    try {
      await openFile(file.name, new Uint8Array(await file.arrayBuffer()));
    } catch (e) {
      showMessage(`veska: ${file.name}: ${e.message}`);
    }
  }
}

document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  openFiles(Array.from(e.dataTransfer.files));
});
$('file').addEventListener('change', (e) => { openFiles(Array.from(e.target.files)); e.target.value = ''; });
$('start').addEventListener('click', startPresentation);
$('pause').addEventListener('click', togglePresentationPause);
$('fullscreen').addEventListener('click', toggleFullscreen);
$('module-pause').addEventListener('click', toggleModulePause);
$('previous').addEventListener('click', () => module && seekModule(Math.max(0, moduleState().order - 1)));
$('next').addEventListener('click', () => module && seekModule(moduleState().order + 1));
$('seek').addEventListener('change', (e) => seekModule(Number(e.target.value)));
$('save').addEventListener('click', saveAsWav);
document.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement && e.target.type !== 'range') return;
  if (e.key === ' ') {
    e.preventDefault();
    if (module) toggleModulePause(); else togglePresentationPause();
  } else if (e.key === 'F11' || e.key === 'f') {
    e.preventDefault();
    toggleFullscreen();
  }
});
window.addEventListener('error', (e) => stats.errors.push(String(e.message)));
window.addEventListener('unhandledrejection', (e) => stats.errors.push(String(e.reason)));

// ---- start-up ----------------------------------------------------------------------------

(async () => {
  $('start').disabled = true;
  $('start').textContent = 'Loading…';
  veska = await createVeska({page, print: (t) => console.log(t), printErr: (t) => console.warn(t)});
  const files = await Promise.all(dataFiles.map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return [name, new Uint8Array(await response.arrayBuffer())];
  }));
  for (const [name, bytes] of files) writeFile('/data', name, bytes);
  window.veskaPage = {openFile, renderedSha256, stats, writeModule: (name, bytes) => writeFile('/modules', name, bytes)};
  $('start').disabled = false;
  $('start').textContent = fastMode ? 'Click to start (fast)' : 'Click to start';
  stats.ready = true;
})().catch((e) => {
  showMessage(`veska: the page could not start: ${e.message}`);
  stats.errors.push(String(e.message));
});
