// The page's PC: DOSBox-X (the npm package `emulators`, in a Web Worker) with
// the product floppy as A: and a hard disk C: that this browser keeps.
//
// Drive C: is the folder HDD of the emulator's own file system, mounted
// without a directory cache, so that a file the page puts there (an upload)
// is seen by the next DOS program that looks, with no RESCAN typed.  Its files
// are copied into IndexedDB whenever they change (store.js) and handed back to
// the emulator on the next visit.

import { emulatorKey } from "./keys.js";
import { loadDrive, saveDrive, forgetDrive } from "./store.js";

const HDD = "HDD";
const PARAMS = new URLSearchParams(location.search);
// The PC stops after this long without a key or a click (?idle=SECONDS).
const IDLE_MS = 1000 * (Number(PARAMS.get("idle")) > 0 ? Number(PARAMS.get("idle")) : 300);
const SYNC_MS = 2000;

const $ = (id) => document.getElementById(id);
const screen = $("screen");
const statusLine = $("status");
const messageLine = $("message");
const overlay = $("overlay");

let ci = null;
let dosReady = false;  // the shell has started: its files may be asked for
let paused = false;
let pauseReason = "";
let lastInput = performance.now();
let resetting = false;

// ---- the emulator's configuration and autoexec

// Directories of the saved drive that hold no file: the emulator's file
// system is given files only, so these are made again by DOS.
function emptyDirs(drive) {
  return drive.dirs.filter((d) => !Object.keys(drive.files).some((f) => f.startsWith(d + "/")));
}

function dosboxConf(drive) {
  const md = emptyDirs(drive).map((d) => `md c:\\${d.replaceAll("/", "\\")} > nul`).join("\n");
  return `[sdl]
autolock=false
[dosbox]
machine=svga_s3
memsize=16
startbanner=false
[cpu]
core=normal
cputype=auto
cycles=max
[dos]
xms=true
ems=true
umb=true
keyboardlayout=us
[speaker]
pcspeaker=true
[autoexec]
@echo off
imgmount a QUORVEX.IMG -t floppy > nul
rem The folder behind C: is made by DOS when the drive is new: a drive on
rem the emulator's own root for a moment, then C: on the folder.  The
rem removal of that drive comes last: its report tells the page that the
rem shell has started.
mount d . -nocachedir > nul
md d:\\${HDD} > nul
mount c ${HDD} -nocachedir > nul
${md}
a:
cls
mount -u d > nul
`;
}

// ---- start

let generation = 0;  // the emulator now running; events of a failed one are ignored

// Starts the emulator and resolves with it once DOS's shell has started;
// rejects when the emulator traps before that.
async function startEmulator(init) {
  const mine = ++generation;
  const emulator = await emulators.dosboxXWorker(init);
  const events = emulator.events();
  const current = () => mine === generation;
  let failed;
  const trapped = new Promise((resolve, reject) => { failed = reject; });
  const trap = (text) => {
    if (!/unreachable|RuntimeError/.test(text)) return;
    if (!dosReady) failed(new Error(text));
    else if (current()) status("The PC has stopped (the emulator failed). Reload the page to start it again: drive C: is kept.");
  };
  events.onMessage((type, ...args) => { if (type === "error") trap(args.map(String).join(" ")); });
  // The trap reaches the page as an uncaught error.
  const onError = (e) => { if (current()) trap(String(e.message ?? e.reason ?? e)); };
  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", (e) => onError({ message: String(e.reason?.message ?? e.reason) }));
  events.onFrameSize((w, h) => { if (current()) { screen.width = w; screen.height = h; image32 = null; } });
  events.onFrame((rgb) => { if (rgb && current()) { frame = rgb; frames++; requestDraw(); } });
  events.onSoundPush((samples) => { if (current()) playSamples(samples); });
  if (muted) emulator.mute();
  // The emulator must not be asked for files while its shell starts (it
  // traps then, inside the shell's own output, the autoexec's included): the
  // page waits for the autoexec's last line, which the shell reports on its
  // standard output, and then for the screen that follows it.
  status("Starting DOS\u2026");
  const started = (async () => {
    await new Promise((resolve) => {
      events.onStdout((text) => { if (text.includes("Drive D has successfully been removed")) resolve(); });
    });
    const seen = frames;
    await new Promise((resolve) => {
      const check = setInterval(() => { if (frames > seen) { clearInterval(check); resolve(); } }, 20);
    });
  })();
  try {
    await Promise.race([started, trapped]);
  } catch (e) {
    ++generation;
    emulator.exit().catch(() => {});
    throw e;
  }
  return emulator;
}

async function start() {
  const drive = await loadDrive();
  status("Loading the PC\u2026");
  const image = new Uint8Array(await (await fetch("QUORVEX.IMG")).arrayBuffer());
  const init = [
    { path: ".jsdos/dosbox.conf", contents: new TextEncoder().encode(dosboxConf(drive)) },
    { path: "QUORVEX.IMG", contents: image },
  ];
  for (const [name, data] of Object.entries(drive.files)) {
    init.push({ path: `${HDD}/${name}`, contents: new Uint8Array(data) });
  }
  saved = drive;
  emulators.pathPrefix = new URL("emulators/", location.href).href;
  // Now and then (more often on a busy machine) the emulator traps while its
  // shell starts: that PC is left, and a new one starts from the same drive.
  for (let attempt = 1; ; attempt++) {
    try {
      ci = await startEmulator(init.map((e) => ({ path: e.path, contents: e.contents.slice() })));
      break;
    } catch (e) {
      console.warn(`the PC failed to start (${e.message}), try ${attempt}`);
      if (attempt === 5) throw e;
      status("The PC failed to start; starting it again\u2026");
    }
  }
  dosReady = true;
  status("Running. Click the screen and type.");
  setInterval(() => { if (!paused) autosave(); }, SYNC_MS);
  setInterval(() => {
    if (!paused && performance.now() - lastInput > IDLE_MS) pause("idle");
  }, 1000);
  if (document.hidden) pause("hidden");
  window.quorvex.ci = ci;
  focusScreen();
}

// ---- the screen

let frame = null;
let frames = 0;
let image32 = null;
let drawPending = false;

function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(draw);
}

function draw() {
  drawPending = false;
  if (!frame) return;
  const ctx = screen.getContext("2d");
  if (!image32 || image32.width !== screen.width || image32.height !== screen.height) {
    image32 = ctx.createImageData(screen.width, screen.height);
  }
  const out = image32.data;
  const n = Math.min(frame.length / 3, out.length / 4);
  for (let i = 0, j = 0; i < n; i++, j += 3) {
    const k = i * 4;
    out[k] = frame[j];
    out[k + 1] = frame[j + 1];
    out[k + 2] = frame[j + 2];
    out[k + 3] = 255;
  }
  ctx.putImageData(image32, 0, 0);
}

// ---- keys

const held = new Map();  // KeyboardEvent.code -> emulator code, keys down now

function keyEvent(e, pressed) {
  if (!ci) return;
  e.preventDefault();
  e.stopPropagation();
  noteInput();
  const key = emulatorKey(e.code);
  if (!key) return;
  if (pressed) {
    if (held.has(e.code)) return;  // the PC's keyboard repeats a held key itself
    held.set(e.code, key);
  } else {
    if (!held.has(e.code)) return;
    held.delete(e.code);
  }
  ci.sendKeyEvent(key, pressed);
}

// A key let go while the page had no focus would stay down on the PC.
function releaseAll() {
  for (const key of held.values()) ci?.sendKeyEvent(key, false);
  held.clear();
}

screen.addEventListener("keydown", (e) => keyEvent(e, true));
screen.addEventListener("keyup", (e) => keyEvent(e, false));
screen.addEventListener("blur", releaseAll);
window.addEventListener("blur", releaseAll);
screen.addEventListener("pointerdown", () => { noteInput(); focusScreen(); });
screen.addEventListener("focus", () => { noteInput(); });
overlay.addEventListener("pointerdown", (e) => { e.preventDefault(); noteInput(); focusScreen(); });

function focusScreen() {
  screen.focus({ preventScroll: true });
}

// ---- pause when hidden or idle, go on when the screen is used again

function noteInput() {
  lastInput = performance.now();
  startSound();
  if (paused && !document.hidden) resume();
}

async function pause(reason) {
  if (!ci || paused) return;
  paused = true;
  pauseReason = reason;
  releaseAll();
  await autosave();
  if (!paused) return;  // used again while the drive was being saved
  ci.pause();
  audio?.node.port.postMessage("flush");
  overlay.hidden = false;
  overlay.textContent = "Paused. Click here to go on.";
  status(reason === "hidden" ? "Paused while the page is hidden." : "Paused: nothing was typed for a while. Click the screen to go on.");
}

function resume() {
  if (!ci || !paused) return;
  paused = false;
  pauseReason = "";
  ci.resume();
  overlay.hidden = true;
  status("Running. Click the screen and type.");
}

document.addEventListener("visibilitychange", () => {
  if (document.hidden) pause("hidden");
  else if (document.hasFocus() && document.activeElement === screen) noteInput();
});
window.addEventListener("pagehide", () => { autosave(); });

// ---- sound: the emulator's samples (the PC speaker's beeps among them)
// played through WebAudio, which a browser starts only after a gesture.

let audio = null;        // { ctx, node, rate }
let muted = localStorage.getItem("quorvex-muted") === "1";
// Samples played, how many of them were loud, and how many quiet ones
// followed the last loud one (a beep has ended when that grows).
const sound = { played: 0, loud: 0, quiet: 0 };

function startSound() {
  if (muted || !ci) return;
  const rate = ci.soundFrequency() || 48000;
  if (audio && audio.rate === rate) {
    if (audio.ctx.state === "suspended") audio.ctx.resume();
    return;
  }
  if (audio?.starting) return;
  const ctx = new AudioContext({ sampleRate: rate, latencyHint: "interactive" });
  audio = { ctx, node: null, rate, starting: true };
  ctx.audioWorklet.addModule("speaker-worklet.js").then(() => {
    const node = new AudioWorkletNode(ctx, "quorvex-speaker", { numberOfInputs: 0, outputChannelCount: [1] });
    node.connect(ctx.destination);
    audio.node = node;
    audio.starting = false;
    if (ctx.state === "suspended") ctx.resume();
  }).catch((e) => { console.warn("no sound:", e); audio = null; });
}

function playSamples(samples) {
  if (muted || !audio || !audio.node || audio.ctx.state !== "running") return;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) > 0.02) { sound.loud++; sound.quiet = 0; } else sound.quiet++;
  }
  sound.played += samples.length;
  audio.node.port.postMessage(samples, [samples.buffer]);
}

function showSoundButton() {
  $("sound").textContent = muted ? "Sound: off" : "Sound: on";
  $("sound").setAttribute("aria-pressed", muted ? "false" : "true");
}

$("sound").addEventListener("click", () => {
  muted = !muted;
  localStorage.setItem("quorvex-muted", muted ? "1" : "0");
  if (muted) {
    ci?.mute();
    audio?.ctx.suspend();
  } else {
    ci?.unmute();
    startSound();
  }
  showSoundButton();
  focusScreen();
});
showSoundButton();

// ---- drive C: in IndexedDB

let saved = { files: {}, dirs: [] };
let syncing = null;
let savedCount = 0;
let fsChain = Promise.resolve();

// The emulator answers one file request at a time.  One that gets no answer
// means that the PC is off: EXIT at the first prompt ends the emulator (a
// second shell started to outlive it would make the emulator trap when asked
// for files while that shell starts).
function fsOp(act) {
  const next = fsChain.then(act, act);
  fsChain = next.catch(() => {});
  const late = setTimeout(() => {
    status("The PC is switched off (EXIT at the prompt does that here). Reload the page to start it again: drive C: is kept.");
  }, 10000);
  next.finally(() => clearTimeout(late)).catch(() => {});
  return next;
}

function walk(node, prefix, files, dirs) {
  for (const child of node.nodes ?? []) {
    const path = prefix ? `${prefix}/${child.name}` : child.name;
    if (child.nodes === null) files.push(path);
    else { dirs.push(path); walk(child, path, files, dirs); }
  }
}

async function driveTree() {
  const root = await fsOp(() => ci.fsTree());
  const hdd = (root.nodes ?? []).find((n) => n.name === HDD && n.nodes !== null);
  const files = [], dirs = [];
  if (hdd) walk(hdd, "", files, dirs);
  return { files, dirs };
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Copies drive C: into IndexedDB when anything on it changed.
function autosave() {
  if (!dosReady || resetting) return syncing ?? Promise.resolve();
  if (syncing) return syncing;
  syncing = (async () => {
    try {
      const tree = await driveTree();
      const files = {};
      let changed = tree.dirs.length !== saved.dirs.length || tree.dirs.some((d, i) => d !== saved.dirs[i]) ||
                    tree.files.length !== Object.keys(saved.files).length;
      for (const f of tree.files) {
        files[f] = await fsOp(() => ci.fsReadFile(`${HDD}/${f}`));
        if (!sameBytes(files[f], saved.files[f])) changed = true;
      }
      showDriverList(tree.files);
      if (changed && !resetting) {
        const drive = { files, dirs: tree.dirs };
        await saveDrive(drive);
        saved = drive;
        savedCount++;
      }
    } catch (e) {
      console.warn("drive C: not saved:", e);
    } finally {
      syncing = null;
    }
  })();
  return syncing;
}

$("reset").addEventListener("click", async () => {
  focusScreen();
  if (!confirm("Start again with an empty drive C:? Everything on it is lost.")) return;
  resetting = true;
  await forgetDrive();
  location.reload();
});

// ---- downloads and uploads (C:\QV)

function showDriverList(files) {
  const drivers = files.filter((f) => /^QV\/[^/]+\.DRV$/i.test(f)).map((f) => f.slice(3)).sort();
  const list = $("drv-list");
  const want = list.value;
  const now = [...list.options].map((o) => o.value).filter((v) => v);
  if (now.join() === drivers.join()) return;
  list.replaceChildren(...(drivers.length ? drivers : [""]).map((d) => {
    const o = document.createElement("option");
    o.value = d;
    o.textContent = d || "no .DRV in C:\\QV yet";
    return o;
  }));
  if (drivers.includes(want)) list.value = want;
}

function message(text, ok) {
  messageLine.textContent = text;
  messageLine.className = ok ? "ok" : "refused";
}

function starting() {
  if (dosReady) return false;
  message("DOS is still starting: try again in a moment.", false);
  return true;
}

async function download(name) {
  focusScreen();
  if (starting()) return;
  const tree = await driveTree();
  const path = tree.files.find((f) => f.toUpperCase() === `QV/${name}`.toUpperCase());
  if (!path) {
    message(name === "QUORVEX.CFG"
      ? "C:\\QV\\QUORVEX.CFG does not exist yet: QVSETUP writes it when you choose Save & Exit."
      : `C:\\QV\\${name} does not exist.`, false);
    return;
  }
  const data = await fsOp(() => ci.fsReadFile(`${HDD}/${path}`));
  const url = URL.createObjectURL(new Blob([data], { type: "application/octet-stream" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  message(`C:\\QV\\${name} downloaded (${data.length} bytes).`, true);
}

$("download-cfg").addEventListener("click", () => download("QUORVEX.CFG"));
$("drv-list").addEventListener("change", focusScreen);
$("download-drv").addEventListener("click", () => {
  const name = $("drv-list").value;
  if (!name) { message("There is no printer configuration (.DRV) in C:\\QV yet.", false); focusScreen(); return; }
  download(name);
});

// The sizes of the two records, as QVSETUP reads them: QUORVEX.CFG is read as
// 186 bytes, and a NAME.DRV is a printer configuration only at 1613 bytes.
const CFG_SIZE = 186;
const DRV_SIZE = 1613;
const DEVICES = new Set(["CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"]);

// Why a file cannot go into C:\QV, or "" when it can.
export function refusal(name, size) {
  const m = /^([^.]{1,8})\.([^.]{1,3})$/.exec(name);
  if (!m || !/^[A-Za-z0-9!#$%&'()@^_`{}~-]+$/.test(m[1])) {
    return `${name} is not a DOS file name: up to 8 letters, digits or _-!#$%&'()@^\`{}~, a dot, then CFG or DRV.`;
  }
  const base = m[1].toUpperCase(), ext = m[2].toUpperCase();
  if (ext !== "CFG" && ext !== "DRV") return `${name} is neither a .CFG nor a .DRV file.`;
  if (DEVICES.has(base)) return `${name} cannot be used: ${base} is the name of a DOS device.`;
  if (ext === "CFG" && base !== "QUORVEX") {
    return `${name} is not read by QVSETUP: its configuration is QUORVEX.CFG (rename the file).`;
  }
  const want = ext === "CFG" ? CFG_SIZE : DRV_SIZE;
  if (size !== want) {
    return `${name} holds ${size} bytes: ${ext === "CFG" ? "QUORVEX.CFG" : "a printer configuration (.DRV)"} is exactly ${want} bytes.`;
  }
  return "";
}

async function upload(file) {
  focusScreen();
  if (starting()) return;
  const why = refusal(file.name, file.size);
  if (why) { message(`Not uploaded: ${why}`, false); return; }
  const tree = await driveTree();
  if (!tree.dirs.some((d) => d.toUpperCase() === "QV")) {
    message("Not uploaded: C:\\QV does not exist yet. Run INSTALL first.", false);
    return;
  }
  const name = file.name.toUpperCase();
  // An older copy under another spelling of the same DOS name goes first.
  for (const f of tree.files) {
    if (f.toUpperCase() === `QV/${name}` && f !== `QV/${name}`) await fsOp(() => ci.fsDeleteFile(`${HDD}/${f}`));
  }
  // The emulator takes the buffer it is given: it gets a copy of its own.
  const data = new Uint8Array(await file.arrayBuffer());
  await fsOp(() => ci.fsWriteFile(`${HDD}/QV/${name}`, data.slice()));
  await autosave();
  message(`${name} is in C:\\QV: QVSETUP ${name.endsWith(".DRV") ? "lists" : "reads"} it the next time it starts.`, true);
}

$("upload").addEventListener("change", (e) => {
  const file = e.target.files[0];
  e.target.value = "";
  if (file) upload(file);
  else focusScreen();
});
$("upload").addEventListener("cancel", focusScreen);

function status(text) {
  statusLine.textContent = text;
}

// What the tests and the benchmark look at.
window.quorvex = {
  ci: null,
  frame() {
    if (!frame) return null;
    let s = "";
    for (let i = 0; i < frame.length; i += 0x8000) s += String.fromCharCode.apply(null, frame.subarray(i, i + 0x8000));
    return { width: screen.width, height: screen.height, frames, rgb: btoa(s) };
  },
  state: () => ({ running: !!ci && !paused, paused, pauseReason, saved: savedCount, sound: { ...sound, rate: audio?.rate ?? 0, muted, audio: audio?.ctx.state ?? "none" } }),
  save: () => autosave(),
  refusal,
};
window.quorvex.ready = start().catch((e) => {
  status(`The PC could not start: ${e.message ?? e}`);
  throw e;
});
