// QVSETUP.EXE and INSTALL.EXE in DOSBox-X (tests/dos/dosbox_x.mjs), a DOS
// that calls INT 23h on Ctrl-Break, with real key presses through its
// emulated keyboard: Ctrl-Break (Ctrl+Pause) on QVSETUP's menu, in each of
// its editors, in the hot-key capture and during a save, with the user's
// BREAK ON; Pause and Print Screen in the capture; a read-only NAME.DRV at
// the name prompt; Ctrl-Break at INSTALL's two prompts and during its copy.
// After each run the batch records the exit status, the display and the
// BIOS shift flags (VIDEO S) and DOS's BREAK setting.
//
// Usage: node tests/dos/test_dosbox_x.mjs BUILD_DIR
// Without the emulators package in web/node_modules (npm ci --prefix web)
// the test is skipped (status 77), and fails with CI=true.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { DosboxX, KEY, loadEmulators } from "./dosbox_x.mjs";

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const WEB = path.join(SOURCE, "web");
const BUILD = path.resolve(process.argv[2] || path.join(SOURCE, "build"));

if (!loadEmulators(WEB)) {
    console.log("DOSBox-X tests: the emulators package is not in " + WEB + "/node_modules (npm ci --prefix web)");
    process.exit(process.env.CI === "true" ? 1 : 77);
}

// The emulator sets the process's exit status to its own (0) each time one
// ends, over the failure the test runner set: a failure seen is kept here and
// made the status at the end.  An emulator that stops on its own throws
// outside the test's calls; its waits are told (DosboxX.crashed).
let failed = false;
process.on("uncaughtException", (e) => {
    DosboxX.crashed = String(e && e.message);
});
process.on("exit", () => {
    if (failed) process.exitCode = 1;
});

// The tests run one after another here rather than under node:test, whose
// runner takes any uncaught exception for the running test's failure.  The
// emulator's WebAssembly now and then stops by itself ("unreachable") while
// the emulated DOS writes to its console, mostly on a loaded machine,
// whatever the program under test does (it was seen before any key was
// sent): such a run says nothing of the program, so the test starts again on
// a fresh emulator, at most CRASH_RETRIES times, and says each time why.  A
// failed check of the test's own is never run again.
const CRASH_RETRIES = 8;
const tests = [];
function emulatorTest(name, body) {
    tests.push({ name, body });
}

async function runTests() {
    let number = 0;
    console.log("TAP version 13");
    for (const { name, body } of tests) {
        ++number;
        for (let attempt = 0; ; ++attempt) {
            let timer;
            try {
                await Promise.race([
                    body(),
                    new Promise((_, reject) => {
                        timer = setTimeout(() => reject(new Error(`no end after ${TIMEOUT / 1000} s`)), TIMEOUT);
                    }),
                ]);
                console.log(`ok ${number} - ${name}`);
                break;
            } catch (e) {
                if (DosboxX.crashed && attempt < CRASH_RETRIES) {
                    const when = String(e && e.message).match(/while the test waited for (.*)/);
                    console.log(`# ${name}: the emulator stopped by itself (${DosboxX.crashed})` +
                        (when ? ` while the test waited for ${when[1]}` : "") + `; started again`);
                    continue;
                }
                failed = true;
                console.log(`not ok ${number} - ${name}`);
                console.log(String(e && e.stack ? e.stack : e).replace(/^/gm, "  "));
                break;
            } finally {
                clearTimeout(timer);
                DosboxX.crashed = null;  // the next run has an emulator of its own
            }
        }
    }
    console.log(`1..${number}`);
    console.log(`# ${failed ? "failed" : "all passed"}`);
}

const read = (...parts) => fs.readFileSync(path.join(BUILD, ...parts));
const TIMEOUT = 6 * 60 * 1000;  // a test's whole run, retries apart (ctest allows 15 minutes)
const DEFAULT_HOT_KEYS = [56, 14, 29, 14];  // Alt+BackSpace, Ctrl+BackSpace
// A fixed speed, not "max": with max on a loaded machine the emulated clock
// now and then stands still for good after a Pause key reaches the hot-key
// capture (3 of 4 tries; 0 of 5 with a fixed speed).
const CYCLES = 20000;

// Batch lines that record run n's exit status (STn_k.TXT holds "x" when the
// errorlevel is k or more), then the display and flags, and BREAK.
function afterRun(n) {
    const lines = [];
    for (let k = 1; k <= 5; ++k) lines.push(`if errorlevel ${k} echo x> ST${n}_${k}.TXT`);
    lines.push("VIDEO S", `BREAK > BRK${n}.TXT`);
    return lines;
}

async function exitStatus(box, n) {
    let status = 0;
    for (let k = 1; k <= 5; ++k) if (((await box.readText(`ST${n}_${k}.TXT`)) || "").includes("x")) status = k;
    return status;
}

// VIDEO.TXT's line n: mode, columns, rows less one, page, equipment, EGA
// byte, 0040:0017, 0040:0018, page size, page offset, cursor shape.
async function videoState(box, n) {
    const lines = ((await box.readText("VIDEO.TXT")) || "").split(/\r?\n/).filter((l) => l.trim());
    assert.ok(lines.length > n, `VIDEO S recorded ${lines.length} lines, run ${n} has none:\n${lines.join("\n")}`);
    const f = lines[n].trim().split(/\s+/);
    return { mode: f[0], columns: f[1], flags17: f[6], flags18: f[7], cursor: f[10], line: lines[n] };
}

// Each run starts behind a PAUSE that shows "Run n": seen on the screen, it
// proves that what comes after it is this run's.
function runLines(n, program) {
    return ["cls", `echo Run ${n}`, "pause", program, ...afterRun(n)];
}

async function startRun(box, n) {
    await box.waitForScreen((s) => s.has(`Run ${n}`) && s.has("Press any key"), `run ${n}'s PAUSE`);
    box.shellKeyboard = box.vector(9);  // INT 9 outside the programs: the BIOS's
    await box.press(KEY.enter);
}

// The hot-key capture takes the keyboard's bytes itself: INT 9 points at its
// handler while it waits for a key, and back at the BIOS's between two keys
// (as long as it beeps at a refused one).  A key pressed in between would go
// to the BIOS.
const capturing = (box) => box.vector(9) !== box.shellKeyboard;

async function captureReading(box, what) {
    await box.waitFor(() => capturing(box), () => `${what}: the hot-key capture reading the keyboard (INT 9 ${box.vector(9)})`,
        undefined, 2);
}

// Presses a key the capture refuses, and waits until the capture has taken it
// (INT 9 given back for the beep, 55 ms at least) and reads again (INT 9 its
// own again).  INT 9 is watched from the press on.
async function pressRefused(box, code, what) {
    let taken = false;
    const pressing = box.press(code);
    await box.waitFor(() => {
        if (!capturing(box)) taken = true;
        return taken && capturing(box);
    }, () => `${what}: the hot-key capture taking the key and reading again (INT 9 ${box.vector(9)}; ` +
        (taken ? "given back to the BIOS meanwhile" : "never seen given back to the BIOS's " + box.shellKeyboard) + ")",
    undefined, 2);
    await pressing;
}

const ctrlBreak = (box) => box.chord([KEY.leftCtrl], KEY.pause);
const menu = (s) => s.has("Save & Exit") && s.has("Available Printer Configurations");

// QVSETUP scenarios: each starts on the main menu and ends with Save & Exit.
const SETUP_RUNS = [
    {
        what: "Ctrl-Break on the main menu",
        async keys(box) {
            await ctrlBreak(box);
            await box.press(KEY.right);  // the bar moves: the menu still reads keys
            await box.waitForScreen((s) => s.row(3).includes("Add (create)"), "the menu after Ctrl-Break");
        },
    },
    {
        what: "Ctrl-Break in the active list editor",
        async keys(box) {
            await box.press(KEY.a);
            await box.waitForScreen((s) => s.has("1 - ["), "the active list editor");
            await ctrlBreak(box);
            await box.press(KEY.esc);
            await box.waitForScreen((s) => menu(s) && !s.has("1 - ["), "the menu after the active list");
        },
    },
    {
        what: "Ctrl-Break at the printer configuration's name",
        async keys(box) {
            await box.press(KEY.p);
            await box.waitForScreen((s) => s.has("Printer Configuration to Add/Edit"), "the name prompt");
            await ctrlBreak(box);
            await box.press(KEY.esc);
            await box.waitForScreen((s) => s.row(3).includes("Add (create)"), "the menu after the name prompt");
        },
    },
    {
        what: "Ctrl-Break in the printer configuration's submenu and its style codes, then Exit",
        drv: "BRK.DRV",
        async keys(box) {
            await box.press(KEY.p);
            await box.waitForScreen((s) => s.has("Printer Configuration to Add/Edit"), "the name prompt");
            await box.type("brk");
            await box.press(KEY.enter);
            await box.waitForScreen((s) => s.has("Add/Edit Parms for BRK.DRV"), "BRK.DRV's screen");
            await ctrlBreak(box);
            await box.press(KEY.s);
            await box.waitForScreen((s) => s.has("1 - ["), "the style codes editor");
            await ctrlBreak(box);
            await box.press(KEY.esc);
            await box.waitForScreen((s) => !s.has("1 - ["), "the submenu after the style codes");
            await box.press(KEY.e);
            await box.waitForScreen(menu, "the menu after Exit");
        },
    },
    {
        what: "Ctrl held, then Ctrl-Break (E0 46) in the hot-key capture",
        hotKeys: [29, 70, 29, 14],
        async keys(box) {
            await box.press(KEY.c);
            await box.waitForScreen((s) => s.row(9).includes("[   Alt    ]"), "the shift key field");
            await captureReading(box, "the shift key field");
            // Ctrl-Break with Ctrl pressed first on its own: the capture takes
            // Ctrl, draws the second key field and only then reads again (a
            // Pause sent with the Ctrl at once may reach the BIOS in between).
            // Ctrl is held meanwhile, and must be let go within the keyboard's
            // repeat delay (half a second): the capture refuses a repeated Ctrl
            // with a beep, and a key during the beep goes to the BIOS.  So the
            // field is looked for in its row alone, every few milliseconds.
            const held = Date.now();
            await box.down(KEY.leftCtrl);
            await box.waitFor(async () => (await box.screen(9)).row(9).includes("Ctrl    +[") && capturing(box),
                () => `Ctrl taken and the second key field read (INT 9 ${box.vector(9)})`, undefined, 2);
            const pressed = Date.now();
            await box.press(KEY.pause);
            await box.up(KEY.leftCtrl);
            await box.waitForScreen((s) => s.row(9).includes("Ctrl   ]+ ScrolLock"),
                `Ctrl + ScrolLock (Pause sent ${pressed - held} ms after Ctrl)`);
            await captureReading(box, "Ctrl + ScrolLock taken");
            await box.press(KEY.f10);
            await box.waitForScreen((s) => !s.row(9).includes("["), "the editor's end");
        },
    },
    {
        what: "Pause (E1 1D 45) refused, Print Screen (E0 2A E0 37) taken as PrtScr",
        hotKeys: [42, 30, 29, 55],
        async keys(box) {
            await box.press(KEY.c);
            await box.waitForScreen((s) => s.row(9).includes("[   Alt    ]"), "the shift key field");
            await captureReading(box, "the shift key field");
            await box.press(KEY.leftShift);
            await box.waitForScreen((s) => s.row(9).includes("LeftShift  +["), "the second key field");
            await captureReading(box, "the second key field");
            await pressRefused(box, KEY.pause, "Pause in the second key field");
            await box.press(KEY.a);
            await box.waitForScreen((s) => s.row(9).includes("LeftShift ]+     A"), "LeftShift + A");
            await captureReading(box, "LeftShift + A taken");
            await box.press(KEY.down);
            await box.waitForScreen((s) => s.row(10).includes("[   Ctrl   ]"), "the second combination");
            await captureReading(box, "the second combination");
            await box.press(KEY.leftCtrl);
            await box.waitForScreen((s) => s.row(10).includes("Ctrl    +["), "its second key field");
            await captureReading(box, "the second combination's second key field");
            await box.press(KEY.printScreen);
            await box.waitForScreen((s) => s.row(10).includes("Ctrl   ]+   PrtScr"), "Ctrl + PrtScr");
            await captureReading(box, "Ctrl + PrtScr taken");
            await box.press(KEY.f10);
            await box.waitForScreen((s) => !s.row(10).includes("["), "the editor's end");
        },
    },
    {
        what: "a read-only NAME.DRV is refused at the name prompt",
        async keys(box) {
            await box.press(KEY.p);
            await box.waitForScreen((s) => s.has("Printer Configuration to Add/Edit"), "the name prompt");
            await box.type("ro");
            await box.press(KEY.enter);
            await box.press(KEY.esc);
            const s = await box.waitForScreen((t) => t.has("Parms for RO.DRV") || t.has("WITHOUT SAVING") ||
                t.row(3).includes("Add (create)"), "the prompt's answer to RO");
            assert.ok(!s.has("Parms for RO.DRV") && !s.has("WITHOUT SAVING"), "RO.DRV (read-only) was opened:\n" + s.text());
        },
    },
];

emulatorTest("QVSETUP: Ctrl-Break with BREAK ON in every screen, multi-byte keys, a read-only NAME.DRV", async () => {
    const generic = read("dist", "GENERIC.DRV");
    const lines = ["@echo off", "GLYPHS", "BREAK ON"];
    SETUP_RUNS.forEach((r, n) => lines.push(...runLines(n, "QVSETUP"), `if exist QUORVEX.CFG copy QUORVEX.CFG CFG${n}.BIN > NUL`,
        "if exist QUORVEX.CFG del QUORVEX.CFG"));
    lines.push("echo x> DONE.TXT");
    const box = await DosboxX.start({
        webDir: WEB,
        cycles: CYCLES,
        files: {
            "QVSETUP.EXE": read("dos", "QVSETUP.EXE"), "QV.EXE": read("dist", "QV.EXE"), "RO.DRV": generic,
            "GLYPHS.COM": read("dos", "testing", "GLYPHS.COM"), "VIDEO.COM": read("dos", "testing", "VIDEO.COM"),
        },
        autoexec: lines,
        readOnly: ["RO.DRV"],
    });
    try {
        await box.learnGlyphs();
        for (const [n, r] of SETUP_RUNS.entries()) {
            await startRun(box, n);
            await box.waitForScreen(menu, `run ${n} (${r.what}): the main menu`);
            await r.keys(box);
            await box.press(KEY.s);  // Save & Exit
        }
        await box.waitForFile("DONE.TXT", "the batch's end");
        for (const [n, r] of SETUP_RUNS.entries()) {
            const what = `run ${n}, ${r.what}`;
            assert.equal(await exitStatus(box, n), 0, what + ": exit status");
            const cfg = await box.readFile(`CFG${n}.BIN`);
            assert.ok(cfg && cfg.length === 186, what + ": Save & Exit wrote Quorvex.CFG");
            assert.deepEqual([...cfg.slice(9, 13)], r.hotKeys || DEFAULT_HOT_KEYS, what + ": the hot keys saved");
            const v = await videoState(box, n);
            assert.deepEqual([v.mode, v.columns, v.cursor], ["03", "50", "0607"], what + ": the display given back: " + v.line);
            assert.deepEqual([v.flags17, v.flags18], ["00", "00"], what + ": no shift key left held: " + v.line);
            assert.match((await box.readText(`BRK${n}.TXT`)) || "", /BREAK is on/, what + ": the user's BREAK ON given back");
            if (r.drv) assert.equal((await box.readFile(r.drv))?.length, 1613, what + ": " + r.drv + " saved");
        }
        assert.deepEqual(Buffer.from(await box.readFile("RO.DRV")), generic, "RO.DRV is as it was");
    } finally {
        await box.exit();
    }
});

// INSTALL from C:\SRC into C:\QV, with the user's display in 40 columns.
const INSTALL_RUNS = [
    {
        what: "Ctrl-Break at the drive prompt",
        async keys(box) {
            await box.waitForScreen((s) => s.has("DRIVE LETTER"), "the drive prompt");
            await ctrlBreak(box);
        },
    },
    {
        what: "Ctrl-Break at the directory prompt",
        async keys(box) {
            await box.waitForScreen((s) => s.has("DRIVE LETTER"), "the drive prompt");
            await box.press(KEY.enter);
            await box.waitForScreen((s) => s.has("DIRECTORY NAME"), "the directory prompt");
            await ctrlBreak(box);
        },
    },
];

function productFiles() {
    const files = {};
    for (const name of fs.readdirSync(path.join(BUILD, "dist"))) files["SRC/" + name] = read("dist", name);
    return files;
}

emulatorTest("INSTALL: Ctrl-Break at both prompts is its abort, the user's 40 columns given back", async () => {
    // Each run: PAUSE (in 80 columns, so that the screen can be read), then
    // 40 columns, INSTALL (its source the directory it is started from), and
    // the records.
    const batch = ["@echo off", "GLYPHS", "BREAK ON"];
    INSTALL_RUNS.forEach((r, n) => batch.push("cls", `echo Run ${n}`, "pause", "VIDEO M 01", "SRC\\INSTALL", ...afterRun(n),
        "VIDEO M 03"));
    batch.push("echo x> DONE.TXT");
    const box = await DosboxX.start({
        webDir: WEB,
        cycles: CYCLES,
        files: {
            ...productFiles(), "GLYPHS.COM": read("dos", "testing", "GLYPHS.COM"),
            "VIDEO.COM": read("dos", "testing", "VIDEO.COM"),
        },
        autoexec: batch,
    });
    try {
        await box.learnGlyphs();
        for (const [n, r] of INSTALL_RUNS.entries()) {
            await startRun(box, n);
            await r.keys(box);
        }
        await box.waitForFile("DONE.TXT", "the batch's end");
        for (const [n, r] of INSTALL_RUNS.entries()) {
            const what = `run ${n}, ${r.what}`;
            assert.equal(await exitStatus(box, n), 4, what + ": exit status 4, the user's abort");
            const v = await videoState(box, n);
            assert.deepEqual([v.mode, v.columns], ["01", "28"], what + ": the user's 40 columns given back: " + v.line);
            assert.match((await box.readText(`BRK${n}.TXT`)) || "", /BREAK is on/,
                what + ": the user's BREAK ON given back");
        }
        assert.ok(!(await box.hasFile("QV")), "nothing was installed");
    } finally {
        await box.exit();
    }
});

// A slow processor (cycles=100), so that the keys land inside the work:
// Ctrl-Break right after Save & Exit, and during INSTALL's copy.
emulatorTest("Ctrl-Break during QVSETUP's save and during INSTALL's copy", async () => {
    // INSTALL changes the current directory to the one it installed into.
    const install = runLines(1, "SRC\\INSTALL");
    install.splice(install.indexOf("SRC\\INSTALL") + 1, 0, "cd \\");
    const batch = ["@echo off", "GLYPHS", "BREAK ON", ...runLines(0, "QVSETUP"), ...install, "echo x> DONE.TXT"];
    // Printer configurations enough for a copy of some seconds.
    const configurations = {};
    for (let k = 0; k < 150; ++k) configurations[`SRC/COPY${k}.DRV`] = read("dist", "GENERIC.DRV");
    const box = await DosboxX.start({
        webDir: WEB,
        cycles: 100,
        files: {
            ...productFiles(), ...configurations, "QVSETUP.EXE": read("dos", "QVSETUP.EXE"), "QV.EXE": read("dist", "QV.EXE"),
            "GLYPHS.COM": read("dos", "testing", "GLYPHS.COM"), "VIDEO.COM": read("dos", "testing", "VIDEO.COM"),
        },
        autoexec: batch,
    });
    try {
        await box.learnGlyphs();
        await startRun(box, 0);
        await box.waitForScreen(menu, "QVSETUP's main menu");
        const held = box.vector(0x1B);  // QVSETUP's own INT 1Bh
        // The break only once the menu has read the S: met in the key buffer,
        // it would empty the buffer, S with it, and be read on the menu.
        await box.pressRead(KEY.s, "QVSETUP's menu reading S (Save & Exit)");
        // Ctrl let go 10 ms after the break: the save may end within a chord
        // of 60 ms steps, and the keyboard state the batch records right
        // after QVSETUP would show the test's own Ctrl still held.
        await box.chord([KEY.leftCtrl], KEY.pause, 10);
        // At QVSETUP's end (INT 1Bh given back) the break has come (the BIOS's
        // flag 0040:0071, which DOS's own INT 1Bh would clear) and its key
        // 0000h, which no menu read, is gone: the shell would take it for a
        // break of its own and its PAUSE would end without a key.
        let setupEnd = null;
        await box.waitFor(() => {
            if (box.vector(0x1B) === held) return false;
            setupEnd = { flag: box.peekByte(0x471), keys: box.keyBuffer().keys };
            return true;
        }, () => `QVSETUP's end after the break (INT 1Bh ${box.vector(0x1B)}, QVSETUP's ${held})`, undefined, 2);
        assert.ok(setupEnd.flag & 0x80, "the break came only after QVSETUP's end (BIOS break flag " + setupEnd.flag + ")");
        assert.ok(!setupEnd.keys.includes(0), "QVSETUP left the break's key 0000h in the key buffer: " + JSON.stringify(setupEnd.keys));
        await startRun(box, 1);
        await box.waitForScreen((s) => s.has("DRIVE LETTER"), "INSTALL's drive prompt");
        await box.press(KEY.enter);
        await box.waitForScreen((s) => s.has("DIRECTORY NAME"), "INSTALL's directory prompt");
        await box.press(KEY.enter);
        await box.waitForScreen((s) => s.has("Copying files to"), "INSTALL's copy");
        const t0 = Date.now();
        await ctrlBreak(box);
        const end = await box.waitForScreen((s) => s.has("Run 2") || s.has("aborted by user request") ||
            s.has("installation complete"), "INSTALL's end");
        console.log("INSTALL ended " + (Date.now() - t0) + " ms after the break was sent; C:\\QV holds " +
            ((await box.list("QV")) || []).length + " files");
        await box.waitForFile("DONE.TXT", "the batch's end");

        assert.equal(await exitStatus(box, 0), 0, "QVSETUP: exit status");
        assert.equal((await box.readFile("QUORVEX.CFG"))?.length, 186, "QVSETUP: Save & Exit wrote Quorvex.CFG");
        const v = await videoState(box, 0);
        assert.deepEqual([v.mode, v.columns, v.cursor, v.flags17, v.flags18], ["03", "50", "0607", "00", "00"],
            "QVSETUP: the display given back: " + v.line);
        assert.match((await box.readText("BRK0.TXT")) || "", /BREAK is on/, "QVSETUP: the user's BREAK ON given back");

        assert.equal(await exitStatus(box, 1), 4, "INSTALL: stopped during the copy, status 4:\n" + end.text());
        assert.ok(end.has("Quorvex installation program aborted by user request."), "INSTALL's abort message:\n" + end.text());
        assert.ok(!end.has("installation complete"), "INSTALL reported success:\n" + end.text());
        const copied = (await box.list("QV")) || [];
        const product = [...fs.readdirSync(path.join(BUILD, "dist")), ...Object.keys(configurations).map((k) => k.slice(4))];
        assert.ok(copied.length < product.length, "the break fell after the copy: " + copied.join(" "));
        for (const name of copied) {
            assert.ok(product.includes(name.toUpperCase()), "C:\\QV holds " + name + ", no product file");
            const source = name.toUpperCase().startsWith("COPY") ? "GENERIC.DRV" : name.toUpperCase();
            assert.deepEqual(Buffer.from(await box.readPath("QV/" + name)), read("dist", source), "C:\\QV\\" + name + " is whole");
        }
        assert.match((await box.readText("BRK1.TXT")) || "", /BREAK is on/, "INSTALL: the user's BREAK ON given back");
    } finally {
        await box.exit();
    }
});

await runTests();
// An emulator that stopped by itself may leave its timers behind.
process.exit(failed ? 1 : 0);
