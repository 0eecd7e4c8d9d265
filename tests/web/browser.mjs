// Shared by the page's tests and its benchmark: the laid-out page served on
// 127.0.0.1, Debian's Chromium driven headless by puppeteer-core, and the
// PC's text screen read back from the emulator's frames.
//
// The emulator has no call that returns the text screen, so it is read from
// the picture: a tiny program (GLYPHS.COM) writes the 256 characters into
// video memory, each character cell's bitmap is learnt, and then any frame
// reads back as 25 rows of 80 code page 437 characters.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE = path.resolve(here, "..", "..");
const require = createRequire(path.join(SOURCE, "web", "package.json"));

export const CHROMIUM = "/usr/bin/chromium";

// Code page 437 as text, with the glyphs of the control codes.
export const CP437 = " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\u2302\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";

export function cp437(bytes) {
  let s = "";
  for (const b of bytes) s += CP437[b];
  return s;
}

// A short reason why the tests cannot run here, or "" when they can.
export function missingTools(build) {
  const missing = [];
  if (!fs.existsSync(CHROMIUM)) missing.push("chromium (Debian package chromium)");
  try { require.resolve("puppeteer-core"); } catch { missing.push("puppeteer-core (npm ci in web/)"); }
  if (!fs.existsSync(path.join(build, "web", "index.html"))) missing.push(`${build}/web (cmake --build ${build} --target web)`);
  return missing.join(", ");
}

export async function launch() {
  const { default: puppeteer } = await import(require.resolve("puppeteer-core"));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "quorvex-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  // Chromium's sandbox cannot start as root; for anyone else it stays on.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args,
                                           protocolTimeout: 120000 });
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, profile };
}

// Waits until check() gives a true value (and returns it), polling; fails
// after timeoutMs with what() telling what was awaited and what was seen.
export async function waitFor(check, what, timeoutMs = 60000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs / 1000} s waiting for ${what()}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// ---- the text screen

// mov ax,B800h; mov es,ax; xor di,di; mov ax,0700h; the 256 characters in
// grey on black from the top-left corner; the cursor to row 24, column 79;
// wait for a key; int 20h.
export const GLYPHS_COM = Uint8Array.from([
  0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x31, 0xFF, 0xB8, 0x00, 0x07, 0xAB, 0xFE, 0xC0, 0x75, 0xFB,
  0xB4, 0x02, 0x30, 0xFF, 0xBA, 0x4F, 0x18, 0xCD, 0x10, 0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x20]);

export function decodeFrame(f) {
  return { width: f.width, height: f.height, frames: f.frames, rgb: Buffer.from(f.rgb, "base64") };
}

// The cell (row, col) of a frame as a string of "0"/"1", a pixel being "1"
// where its colour differs from the cell's top-left pixel; null when the
// whole cell is one colour.
function cellBits(frame, row, col) {
  const cw = frame.width / 80, ch = frame.height / 25;
  const { rgb, width } = frame;
  const x0 = col * cw, y0 = row * ch;
  const first = (y0 * width + x0) * 3;
  const r0 = rgb[first], g0 = rgb[first + 1], b0 = rgb[first + 2];
  let bits = "", any = false;
  for (let y = y0; y < y0 + ch; y++) {
    for (let x = x0; x < x0 + cw; x++) {
      const i = (y * width + x) * 3;
      const on = rgb[i] !== r0 || rgb[i + 1] !== g0 || rgb[i + 2] !== b0;
      bits += on ? "1" : "0";
      any ||= on;
    }
  }
  return any ? bits : null;
}

function invert(bits) {
  let s = "";
  for (const c of bits) s += c === "1" ? "0" : "1";
  return s;
}

export class ScreenReader {
  constructor() {
    this.glyphs = new Map();   // bitmap -> character code
    this.list = [];            // [bitmap, code] for the nearest match
  }

  // Learns the glyphs from a frame that shows GLYPHS.COM's 256 characters;
  // false while the frame does not show them yet.
  learn(frame) {
    const glyphs = new Map();
    for (let c = 0; c < 256; c++) {
      const bits = cellBits(frame, Math.floor(c / 80), c % 80);
      if (bits && !glyphs.has(bits)) glyphs.set(bits, c);
    }
    // Every character but the blank ones (0, 32, 255) and the full block
    // (one colour too, as seen from its corner) has a bitmap of its own.
    const block = (() => {
      const i = ((2 * frame.height / 25) * frame.width + 59 * frame.width / 80) * 3;
      return frame.rgb[i] > 64;
    })();
    if (glyphs.size < 240 || !block) return false;
    this.glyphs = glyphs;
    this.list = [...glyphs];
    this.canon = [];
    for (let c = 0; c < 256; c++) {
      const bits = cellBits(frame, Math.floor(c / 80), c % 80);
      this.canon.push(bits === null ? 32 : glyphs.get(bits));
    }
    return true;
  }

  // A text as the reader would read it back: each character as the first
  // one with its bitmap (the blanks and the full block as a space).
  canonical(text) {
    let s = "";
    for (const ch of text) s += CP437[this.canon[CP437.indexOf(ch)]];
    return s;
  }

  code(frame, row, col) {
    const bits = cellBits(frame, row, col);
    if (bits === null) return 32;
    const hit = this.glyphs.get(bits) ?? this.glyphs.get(invert(bits));
    if (hit !== undefined) return hit;
    // A cell under the blinking cursor: the nearest glyph, either way round.
    let best = 32, bestDistance = Infinity;
    for (const [g, c] of this.list) {
      let d = 0, e = 0;
      for (let i = 0; i < g.length; i++) {
        if (g[i] !== bits[i]) d++; else e++;
      }
      const m = Math.min(d, e);
      if (m < bestDistance) { bestDistance = m; best = c; }
    }
    return best;
  }

  // The 25 rows of a frame as text.
  rows(frame) {
    const rows = [];
    for (let r = 0; r < 25; r++) {
      const codes = [];
      for (let c = 0; c < 80; c++) codes.push(this.code(frame, r, c));
      rows.push(cp437(codes));
    }
    return rows;
  }
}

// The rows of a 4000-byte video memory dump (a screen the host build drew).
export function dumpRows(dump) {
  const rows = [];
  for (let r = 0; r < 25; r++) {
    const codes = [];
    for (let c = 0; c < 80; c++) codes.push(dump[r * 160 + c * 2]);
    rows.push(cp437(codes));
  }
  return rows;
}

// ---- a page of the PC, with keys typed as a person types them

const SHIFTED = {};
for (const [plain, shifted] of ["1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+", "[{", "]}",
                                "\\|", ";:", "'\"", ",<", ".>", "/?", "`~"]) SHIFTED[shifted] = plain;
const CODES = { " ": "Space", "-": "Minus", "=": "Equal", "[": "BracketLeft", "]": "BracketRight", "\\": "Backslash",
                ";": "Semicolon", "'": "Quote", ",": "Comma", ".": "Period", "/": "Slash", "`": "Backquote" };

// The KeyboardEvent.code and the need for Shift of a character of a US keyboard.
function keyOf(ch) {
  if (/[a-z]/.test(ch)) return { code: "Key" + ch.toUpperCase(), shift: false };
  if (/[A-Z]/.test(ch)) return { code: "Key" + ch, shift: true };
  if (/[0-9]/.test(ch)) return { code: "Digit" + ch, shift: false };
  if (ch in SHIFTED) return { ...keyOf(SHIFTED[ch]), shift: true };
  if (ch in CODES) return { code: CODES[ch], shift: false };
  throw new Error(`no key for ${JSON.stringify(ch)}`);
}

export class PcPage {
  constructor(page, reader) {
    this.page = page;
    this.reader = reader;
  }

  async frame() {
    const f = await this.page.evaluate(() => window.quorvex.frame());
    return f ? decodeFrame(f) : null;
  }

  async rows() {
    const f = await this.frame();
    return f ? this.reader.rows(f) : [];
  }

  // A key pressed and let go (a KeyboardEvent.code), held a moment as a
  // finger holds it so that the PC sees the press before the release.
  async press(code, modifiers = []) {
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(code, { delay: 40 });
    for (const m of [...modifiers].reverse()) await this.page.keyboard.up(m);
  }

  async type(text) {
    for (const ch of text) {
      if (ch === "\n") { await this.press("Enter"); continue; }
      const k = keyOf(ch);
      await this.press(k.code, k.shift ? ["ShiftLeft"] : []);
    }
  }

  // Waits until the screen's rows satisfy test(rows); returns them.
  async waitScreen(test, what, timeoutMs = 60000) {
    let seen = [];
    return waitFor(async () => {
      seen = await this.rows();
      return seen.length && test(seen) ? seen : null;
    }, () => `${what}; the screen showed:\n${seen.join("\n")}`, timeoutMs, 150);
  }

  async waitText(text, timeoutMs) {
    return this.waitScreen((rows) => rows.some((r) => r.includes(text)), JSON.stringify(text), timeoutMs);
  }

  // Waits for the first prompt, before any glyph is known: four characters
  // at the top left ("A:\>") and a screen blank elsewhere but for the cursor.
  async waitFirstPrompt(timeoutMs = 60000) {
    await waitFor(async () => {
      const f = await this.frame();
      if (!f) return false;
      const marks = [];
      for (let r = 0; r < 25; r++) for (let c = 0; c < 80; c++) if (cellBits(f, r, c) !== null) marks.push(r * 80 + c);
      const start = marks[0];
      return (marks.length === 4 || marks.length === 5) && start % 80 === 0 && marks.every((m, i) => m === start + i);
    }, () => "the DOS prompt alone on a blank screen", timeoutMs);
  }

  // Runs INSTALL from the current drive and takes both of its defaults
  // (drive C, directory \QV), up to its closing note.
  async installWithDefaults() {
    await this.type("INSTALL\n");
    await this.waitText("Type in the DRIVE LETTER");
    await this.press("Enter");
    await this.waitText("Type in the DIRECTORY NAME");
    await this.press("Enter");
    await this.waitText("Quorvex installation complete.");
  }

  // Runs GLYPHS.COM from C:\ and learns the glyphs from its screen.
  async learnGlyphs() {
    await this.waitFirstPrompt();
    await this.page.evaluate(async (bytes) => {
      await window.quorvex.ci.fsWriteFile("HDD/GLYPHS.COM", Uint8Array.from(bytes));
    }, [...GLYPHS_COM]);
    await this.type("C:\\GLYPHS\n");
    // A frame can arrive in pieces: the glyphs are learnt from one whose
    // first four rows the next frame shows the same.
    await waitFor(async () => {
      const f = await this.frame();
      if (!f || !new ScreenReader().learn(f)) return false;
      let g;
      await waitFor(async () => { g = await this.frame(); return g.frames > f.frames; }, () => "a next frame");
      const rows = 4 * (f.height / 25) * f.width * 3;
      return f.rgb.subarray(0, rows).equals(g.rgb.subarray(0, rows)) && this.reader.learn(g);
    }, () => "the 256 characters of GLYPHS.COM on the screen, the same in two frames");
    await this.press("Enter");
    await this.page.evaluate(() => window.quorvex.ci.fsDeleteFile("HDD/GLYPHS.COM"));
  }

  async tree() {
    return this.page.evaluate(async () => {
      const files = {};
      const walk = (n, p) => { for (const c of n.nodes ?? []) { const q = p ? p + "/" + c.name : c.name; if (c.nodes === null) files[q] = c.size; else walk(c, q); } };
      const root = await window.quorvex.ci.fsTree();
      const hdd = root.nodes.find((n) => n.name === "HDD");
      if (hdd) walk(hdd, "");
      return files;
    });
  }

  async readFile(name) {
    return Buffer.from(await this.page.evaluate(async (n) => [...await window.quorvex.ci.fsReadFile(n)], name));
  }
}
