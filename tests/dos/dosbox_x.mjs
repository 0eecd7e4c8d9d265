// DOSBox-X (the npm package `emulators`, WebAssembly) under Node, for the DOS
// tests: a second DOS beside DOSBox 0.74, one that calls INT 23h on
// Ctrl-Break and whose emulated keyboard sends real make and break codes
// through port 60h.
//
//   const box = await DosboxX.start({ webDir, files: { "QVSETUP.EXE": bytes, ... },
//                                     autoexec: ["GLYPHS", "QVSETUP", "echo x> DONE.TXT"] });
//   await box.learnGlyphs();               // once GLYPHS.COM shows its screen
//   await box.waitForScreen(s => s.has("Save & Exit"), "the main menu");
//   await box.chord([KEY.leftCtrl], KEY.pause);
//   await box.waitForFile("DONE.TXT", "the batch's end");
//   const cfg = await box.readFile("QUORVEX.CFG");
//   await box.exit();
//
// The text screen is read back from the emulator's picture (its frame
// buffer): GLYPHS.COM (pc/dos/testing/glyphs.S) shows the 256 characters,
// learnGlyphs() takes each one's pixels from that picture, and screen() then
// reads any 80 x 25 text screen cell by cell, whatever its colours.
//
// Everything waits on what it needs (a file, a screen), with a generous
// limit and a message naming what did not come; key events carry their own
// times (see keys()).
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

// js-dos key codes (those of GLFW).
export const KEY = {
    space: 32, enter: 257, esc: 256, tab: 258, backspace: 259, insert: 260, del: 261,
    right: 262, left: 263, down: 264, up: 265, scrollLock: 281, printScreen: 283, pause: 284,
    f1: 290, f10: 299, f11: 300, f12: 301,
    leftShift: 340, leftCtrl: 341, leftAlt: 342, rightShift: 344, rightCtrl: 345, rightAlt: 346,
};
for (let c = 65; c <= 90; ++c) KEY[String.fromCharCode(c + 32)] = c;  // KEY.a ... KEY.z
for (let d = 0; d <= 9; ++d) KEY["d" + d] = 48 + d;

const CONF = `[sdl]
output=surface
[cpu]
cycles=CYCLES
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
ems=true
xms=true
[autoexec]
`;

// The emulators package from web/node_modules, or null when it is not
// installed there (npm ci in web/).
export function loadEmulators(webDir) {
    const dist = path.join(webDir, "node_modules", "emulators", "dist");
    if (!fs.existsSync(path.join(dist, "emulators.js"))) return null;
    const require = createRequire(path.join(webDir, "package.json"));
    require(path.join(dist, "emulators.js"));
    const emulators = globalThis.emulators;
    emulators.pathPrefix = dist + "/";
    // screenshot() builds an ImageData, which Node lacks.
    if (typeof globalThis.ImageData === "undefined") {
        globalThis.ImageData = class ImageData {
            constructor(data, width, height) {
                this.data = data;
                this.width = width;
                this.height = height;
            }
        };
    }
    return emulators;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The limit for every wait, scaled for a loaded machine.
const WAIT_MS = Number(process.env.DOSBOX_X_WAIT_MS || 120000);

// A text screen read back from a picture: rows of 80 characters (code page
// 437 bytes as char codes 0-255), and the colours of each cell.
export class TextScreen {
    constructor(rows, colours) {
        this.rows = rows;
        this.colours = colours;  // [row][col] = {fg, bg}, 24-bit RGB
    }
    has(text) { return this.rows.some((r) => r.includes(text)); }
    row(r) { return this.rows[r]; }
    text() { return this.rows.map((r) => r.replace(/[\x00-\x1f\x7f-\xff]/g, (c) => (c === "\x00" ? " " : "."))).join("\n"); }
}

// A call of the emulator, given up once the emulator has stopped by itself
// (DosboxX.crashed): a stopped emulator never answers, and a test waiting on
// it would wait for ever.
function unlessStopped(promise) {
    return new Promise((resolve, reject) => {
        let settled = false;
        const settle = (f, v) => {
            if (settled) return;
            settled = true;
            clearInterval(poll);
            f(v);
        };
        const poll = setInterval(() => {
            if (DosboxX.crashed) settle(reject, new Error("DOSBox-X: the emulator stopped (" + DosboxX.crashed + ")"));
        }, 50);
        Promise.resolve(promise).then((v) => settle(resolve, v), (e) => settle(reject, e));
    });
}

export class DosboxX {
    // files: { DOS name: Uint8Array or Buffer }; autoexec: lines after
    // "mount c . -nocachedir" and "c:"; cycles: the emulator's speed ("max" or
    // a number); readOnly: names among files that DOS is to see read-only.
    static async start({ webDir, files = {}, autoexec = [], cycles = "max", readOnly = [] }) {
        const emulators = loadEmulators(webDir);
        if (!emulators) throw new Error("the emulators package is not installed in " + webDir + "/node_modules (npm ci there)");
        const enc = new TextEncoder();
        const conf = CONF.replace("CYCLES", String(cycles)) + ["mount c . -nocachedir", "c:", ...autoexec].join("\r\n") + "\r\n";
        const init = [{ path: ".jsdos/dosbox.conf", contents: enc.encode(conf) }];
        for (const [name, contents] of Object.entries(files)) {
            // A fresh copy: a small Buffer from Node's pool would reach DOS
            // as the whole pool's 8 KB.
            init.push({ path: name, contents: new Uint8Array(contents) });
        }
        const box = new DosboxX();
        box.ci = await unlessStopped(emulators.dosboxXNode(init));
        // The drive is the emulator's own file system (the module's FS), and
        // DOS reads a file without write permission there as read-only.  (Not
        // ATTRIB in the batch: the emulator stops by itself far more often in
        // the shell's commands at its start, ATTRIB's above all.)  The batch
        // has started by now; the files are for programs that come later.
        const fsys = box.ci.transport?.module?.FS;
        if (readOnly.length && !fsys) throw new Error("DOSBox-X: the emulators package no longer shows its file system (transport.module.FS)");
        for (const name of readOnly) fsys.chmod(name, 0o444);
        return box;
    }

    constructor() {
        this.ci = null;
        this.glyphs = null;
        this.base = undefined;  // where the emulated memory starts in the heap (memoryBase())
    }

    async names() {
        const tree = await unlessStopped(this.ci.fsTree());
        return (tree.nodes || []).map((n) => n.name.toUpperCase());
    }

    // An error the emulator threw outside any call of ours (its WebAssembly
    // stopped: "unreachable"), noted by the test's uncaughtException
    // listener: every wait then fails at once, saying so.
    static crashed = null;

    // what: the awaited thing's name, or a function giving it (called when
    // the wait fails, to tell the state then).
    async waitFor(check, what, timeoutMs = WAIT_MS, pollMs = 50) {
        const end = Date.now() + timeoutMs;
        const name = () => (typeof what === "function" ? what() : what);
        const ticks = () => { try { return this.peekWord(0x46C); } catch (e) { return null; } };
        const ticksBefore = ticks();
        let last;
        for (;;) {
            if (DosboxX.crashed) {
                throw new Error("DOSBox-X: the emulator stopped (" + DosboxX.crashed + ") while the test waited for " + name());
            }
            last = await check();
            if (last) return last;
            if (Date.now() > end) {
                let shown = "";
                try { shown = this.glyphs ? "\n--- screen ---\n" + (await this.screen()).text() : ""; } catch (e) { shown = ""; }
                // An emulated clock that stood still: the emulated PC stopped.
                const moved = ticksBefore === null ? "" : ` (the BIOS clock went on ${(ticks() - ticksBefore) & 0xFFFF} ticks meanwhile)`;
                throw new Error("DOSBox-X: " + name() + " did not come within " + timeoutMs / 1000 + " s" + moved + shown);
            }
            await sleep(pollMs);
        }
    }

    async waitForFile(name, what = name) {
        const upper = name.toUpperCase();
        return this.waitFor(async () => (await this.names()).includes(upper), what);
    }

    async hasFile(name) { return (await this.names()).includes(name.toUpperCase()); }

    // The names in a directory ("QV", "SRC/SUB"; "" for the root) as DOS
    // wrote them, or null when there is none.
    async list(dir) {
        let node = await unlessStopped(this.ci.fsTree());
        for (const part of dir.split("/").filter((p) => p)) {
            node = (node.nodes || []).find((n) => n.name.toUpperCase() === part.toUpperCase());
            if (!node || !node.nodes) return null;
        }
        return (node.nodes || []).map((n) => n.name);
    }

    // A file by its path ("QV/README.DOC"), or null.
    async readPath(filePath) {
        const parts = filePath.split("/");
        const names = await this.list(parts.slice(0, -1).join("/"));
        const name = names && names.find((n) => n.toUpperCase() === parts[parts.length - 1].toUpperCase());
        if (!name) return null;
        return unlessStopped(this.ci.fsReadFile([...parts.slice(0, -1), name].join("/")));
    }

    async readFile(name) {
        const names = await this.names();
        const tree = await unlessStopped(this.ci.fsTree());
        const node = (tree.nodes || []).find((n) => n.name.toUpperCase() === name.toUpperCase());
        if (!node || !names.length) return null;
        return unlessStopped(this.ci.fsReadFile(node.name));
    }

    async readText(name) {
        const bytes = await this.readFile(name);
        return bytes === null ? null : Buffer.from(bytes).toString("latin1");
    }

    // ---- the screen

    async picture() {
        const img = await unlessStopped(this.ci.screenshot());
        return { data: img.data, width: img.width, height: img.height };
    }

    // Learns each character's pixels from the screen GLYPHS.COM shows (it
    // has created GLYPHS.OK by then), then presses a key to let it end.
    async learnGlyphs() {
        await this.waitForFile("GLYPHS.OK", "GLYPHS.COM's screen");
        // The picture follows the screen a frame or more behind: wait until
        // two pictures agree and the character 'A' (65) stands where
        // GLYPHS.COM put it.
        let pic = null;
        await this.waitFor(async () => {
            const a = await this.picture();
            await sleep(100);
            const b = await this.picture();
            if (a.width !== b.width || Buffer.compare(Buffer.from(a.data.buffer), Buffer.from(b.data.buffer)) !== 0) return false;
            const cell = cellPixels(b, 0, 65);
            if (new Set(cell).size < 2) return false;
            pic = b;
            return true;
        }, "a steady picture of GLYPHS.COM's screen");
        const byMask = new Map(), byTop = new Map();
        // Printable characters first, so that a space stands for 0 and 255.
        const order = [];
        for (let c = 32; c < 127; ++c) order.push(c);
        for (let c = 0; c < 256; ++c) if (c < 32 || c >= 127) order.push(c);
        const black = 0;
        for (const c of order) {
            const cell = cellPixels(pic, Math.floor(c / 80), c % 80);
            const mask = cell.map((p) => (p !== black ? "1" : "0")).join("");
            if (!byMask.has(mask)) byMask.set(mask, c);
            const top = mask.slice(0, pic.cellWidth * (pic.cellHeight - 3));
            if (!byTop.has(top)) byTop.set(top, c);
        }
        this.glyphs = { byMask, byTop, width: pic.width, height: pic.height };
        await this.press(KEY.enter);
    }

    // The text screen now (80 x 25 text modes); with row, that row only (the
    // others empty), read in a twentieth of the time.
    async screen(row = null) {
        if (!this.glyphs) throw new Error("learnGlyphs() first");
        const pic = await this.picture();
        const rows = [], colours = [];
        for (let r = 0; r < 25; ++r) {
            let text = "";
            const rowColours = [];
            for (let c = 0; c < 80 && (row === null || row === r); ++c) {
                const cell = cellPixels(pic, r, c);
                const { ch, fg, bg } = this.readCell(cell, pic);
                text += String.fromCharCode(ch);
                rowColours.push({ fg, bg });
            }
            rows.push(text);
            colours.push(rowColours);
        }
        return new TextScreen(rows, colours);
    }

    readCell(cell, pic) {
        const counts = new Map();
        for (const p of cell) counts.set(p, (counts.get(p) || 0) + 1);
        const colours = [...counts.keys()].sort((a, b) => counts.get(b) - counts.get(a));
        if (colours.length === 1) return { ch: 32, fg: colours[0], bg: colours[0] };
        const topLength = pic.cellWidth * (pic.cellHeight - 3);
        // The fewer colour is usually the character's; try both (a block
        // character has more of its own colour), then the cell without its
        // bottom rows, where the cursor may stand.
        for (const [fg, bg] of [[colours[1], colours[0]], [colours[0], colours[1]]]) {
            const mask = cell.map((p) => (p === fg ? "1" : "0")).join("");
            if (this.glyphs.byMask.has(mask)) return { ch: this.glyphs.byMask.get(mask), fg, bg };
        }
        for (const [fg, bg] of [[colours[1], colours[0]], [colours[0], colours[1]]]) {
            const mask = cell.map((p) => (p === fg ? "1" : "0")).join("").slice(0, topLength);
            if (this.glyphs.byTop.has(mask)) return { ch: this.glyphs.byTop.get(mask), fg, bg };
        }
        return { ch: 63, fg: colours[1], bg: colours[0] };  // '?': not a character learnt
    }

    async waitForScreen(check, what, timeoutMs = WAIT_MS, pollMs = 50) {
        let seen = null;
        await this.waitFor(async () => {
            seen = await this.screen();
            return check(seen);
        }, what, timeoutMs, pollMs);
        return seen;
    }

    // ---- the emulated PC's memory (its first megabyte), read only
    //
    // The package runs DOSBox-X in this process, its WebAssembly heap being
    // the module's HEAPU8, and the emulated memory one block in that heap.
    // The block is found once by the BIOS data area's fixed values (the key
    // buffer from 001Eh to 003Eh at 0040:0080, 80 columns at 0040:004A, 640
    // KB at 0040:0013, the CRT controller at 3D4h at 0040:0063), which must
    // stand at exactly one place.  The heap is looked up again at each read:
    // it is replaced when it grows.

    heap() {
        const heap = this.ci?.transport?.module?.HEAPU8;
        if (!heap) throw new Error("DOSBox-X: the emulators package no longer shows its heap (transport.module.HEAPU8)");
        return heap;
    }

    memoryBase() {
        if (this.base !== undefined) return this.base;
        const heap = this.heap();
        const words = new Uint32Array(heap.buffer, 0, heap.length >>> 2);
        const found = [];
        for (let i = 0; i + 0x500 / 4 < words.length; ++i) {
            if (words[i + 0x480 / 4] !== 0x003E001E) continue;
            const b = i * 4;
            const word = (a) => heap[b + a] | (heap[b + a + 1] << 8);
            if (word(0x44A) === 80 && word(0x413) === 640 && word(0x463) === 0x3D4) found.push(b);
        }
        if (found.length !== 1) {
            throw new Error(`DOSBox-X: the emulated memory not found in the heap (${found.length} places hold a BIOS data area)`);
        }
        this.base = found[0];
        return this.base;
    }

    peekByte(address) { return this.heap()[this.memoryBase() + address]; }
    peekWord(address) { return this.peekByte(address) | (this.peekByte(address + 1) << 8); }

    // The BIOS key buffer: its head and tail (offsets in segment 40h) and the
    // keys waiting there (scan code << 8 | character).
    keyBuffer() {
        const head = this.peekWord(0x41A), tail = this.peekWord(0x41C);
        const start = this.peekWord(0x480), end = this.peekWord(0x482);
        const keys = [];
        for (let at = head; at !== tail && keys.length < 32; at = at + 2 >= end ? start : at + 2) keys.push(this.peekWord(0x400 + at));
        return { head, tail, keys };
    }

    // INT n's vector as "segment:offset".
    vector(n) {
        const hex = (v) => v.toString(16).toUpperCase().padStart(4, "0");
        return hex(this.peekWord(n * 4 + 2)) + ":" + hex(this.peekWord(n * 4));
    }

    // Presses a key the program reads through the BIOS, and waits until the
    // key has gone through the BIOS key buffer: stored (the tail moved) and
    // taken out (the head reached the tail).  A key that follows can then no
    // longer meet it there: Ctrl-Break, for one, empties the buffer.
    async pressRead(code, what) {
        const before = this.keyBuffer();
        await this.press(code);
        const state = () => {
            const b = this.keyBuffer();
            return `head ${b.head.toString(16)}h, tail ${b.tail.toString(16)}h (before the key ${before.tail.toString(16)}h), ` +
                `waiting ${b.keys.map((k) => k.toString(16).padStart(4, "0") + "h").join(" ") || "none"}`;
        };
        await this.waitFor(() => {
            const b = this.keyBuffer();
            return b.tail !== before.tail && b.head === b.tail;
        }, () => `${what} (the key stored in the BIOS key buffer and taken out: ${state()})`, WAIT_MS, 5);
    }

    // ---- keys: a press and its release some tens of milliseconds apart
    //
    // Each event carries its time (ms since the emulator's start), and the
    // emulator plays the events by those times.  A press, its release and a
    // chord's modifiers are all handed over at once, with the times they are
    // to have: the gaps are then those asked for, however late Node's timers
    // fire on a loaded machine (a release that came half a second late would
    // let the emulated keyboard repeat the key), and no event reaches the
    // emulator later while it runs DOS's own code (the shell's commands right
    // after a program ends), which its WebAssembly build does not survive.
    // The waits after them only keep the test from running ahead.

    // The time for the next event: now, or just after the last one given.
    keyTime(gapMs) {
        const now = Date.now() - this.ci.startedAt;
        this.lastKeyMs = Math.max(now, (this.lastKeyMs ?? -Infinity) + gapMs);
        return this.lastKeyMs;
    }

    // events: [code, pressed] in order, gapMs apart.
    async keys(events, gapMs = 60) {
        for (const [code, pressed] of events) this.ci.addKey(code, pressed, this.keyTime(gapMs));
        await sleep(gapMs * events.length);
    }

    down(code) { return this.keys([[code, true]]); }
    up(code) { return this.keys([[code, false]]); }

    async press(code, holdMs = 60) {
        await this.keys([[code, true], [code, false]], holdMs);
    }

    // Holds the modifiers, presses key, lets go in the reverse order.
    async chord(modifiers, key, holdMs = 60) {
        await this.keys([...modifiers.map((m) => [m, true]), [key, true], [key, false],
            ...[...modifiers].reverse().map((m) => [m, false])], holdMs);
    }

    async type(text) {
        for (const ch of text.toLowerCase()) {
            if (ch === "\r") await this.press(KEY.enter);
            else if (ch === " ") await this.press(KEY.space);
            else if (ch === "\\") await this.press(92);
            else if (ch >= "0" && ch <= "9") await this.press(48 + ch.charCodeAt(0) - 48);
            else await this.press(ch.toUpperCase().charCodeAt(0));
        }
    }

    async exit() {
        if (!this.ci) return;
        const ci = this.ci;
        this.ci = null;
        try { await unlessStopped(ci.exit()); } catch (e) { /* the emulator is gone either way */ }
    }
}

// The pixels of one text cell as 24-bit RGB numbers, row by row; notes the
// cell size on the picture.
function cellPixels(pic, row, col) {
    pic.cellWidth = pic.cellWidth || Math.floor(pic.width / 80);
    pic.cellHeight = pic.cellHeight || Math.floor(pic.height / 25);
    const out = [];
    const x0 = col * pic.cellWidth, y0 = row * pic.cellHeight;
    for (let y = y0; y < y0 + pic.cellHeight; ++y) {
        for (let x = x0; x < x0 + pic.cellWidth; ++x) {
            const i = (y * pic.width + x) * 4;
            out.push((pic.data[i] << 16) | (pic.data[i + 1] << 8) | pic.data[i + 2]);
        }
    }
    return out;
}
