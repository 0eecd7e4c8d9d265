// node tests/web/page_test.mjs BUILD_DIR: the page in headless Chromium, as a
// visitor uses it: served from 127.0.0.1, it boots DOS, INSTALL puts the
// product on C:, QVSETUP shows its screens and takes its keys (the hot-key
// editor's too), the configuration goes home by download and comes back by
// upload, KELVAN runs, drive C: outlives a reload, and no byte comes from
// another origin.  One visit in steps: each step starts where the last left
// the PC.  Without Chromium or the npm packages the test fails when CI=true
// and is skipped (status 77) otherwise.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { launch, missingTools, PcPage, ScreenReader, dumpRows, waitFor, SOURCE } from "./browser.mjs";

const BUILD = path.resolve(process.argv[2] ?? path.join(SOURCE, "build"));
const missing = missingTools(BUILD);
if (missing) {
  console.error(`not installed: ${missing}`);
  process.exit(process.env.CI === "true" ? 1 : 77);
}
const { serve } = await import(path.join(SOURCE, "web", "serve.mjs"));

const DIST = path.join(BUILD, "dist");
const INSTALLED = fs.readdirSync(DIST).filter((n) => n !== "INSTALL.EXE").sort();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "quorvex-web-test-"));

// The main screen the host build of QVSETUP draws in a directory holding
// these files (name -> bytes): the screen the DOS build must show for them.
function hostMainScreen(files) {
  const dir = fs.mkdtempSync(path.join(scratch, "host-"));
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  // The key feeder's script: wait, dump the screen, then "s" (Save & Exit).
  const words = [0xFFFE, 4, 0xFFFF, (31 << 8) | 0x73, 0];
  const keys = Buffer.alloc(words.length * 2);
  words.forEach((w, i) => keys.writeUInt16LE(w, i * 2));
  fs.writeFileSync(path.join(dir, "KEYS.BIN"), keys);
  execFileSync(path.join(BUILD, "tests", "qvsetup_replay"), [path.join(dir, "KEYS.BIN"), dir], { stdio: "ignore", timeout: 60000 });
  return fs.readFileSync(path.join(dir, "SCREEN0.BIN"));
}

function distFiles() {
  return Object.fromEntries(INSTALLED.map((n) => [n, fs.readFileSync(path.join(DIST, n))]));
}

const requests = [];
const server = await serve(path.join(BUILD, "web"), 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const { browser, close } = await launch();
let page, pc;
const reader = new ScreenReader();

async function openPage(query = "") {
  page = await browser.newPage();
  page.on("request", (r) => requests.push(r.url()));
  page.on("dialog", (d) => d.accept());
  page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "warn" || m.type() === "error") console.error(`page console: ${m.text()}`); });
  await page.goto(`${origin}/${query}`);
  await page.evaluate(() => window.quorvex.ready);
  await page.click("#screen");
  pc = new PcPage(page, reader);
}

// The expected screen as the reader sees it (characters of one bitmap, the
// blanks and the full block among them, read as one).
function expectedRows(dump) {
  return dumpRows(dump).map((row) => reader.canonical(row));
}

async function waitMainScreen(dump, what) {
  const want = expectedRows(dump);
  let seen = [];
  try {
    await pc.waitScreen((rows) => { seen = rows; return rows.every((r, i) => r === want[i]); }, what, 60000);
  } catch (e) {
    assert.fail(`${e.message}\nexpected (the host build's screen):\n${want.join("\n")}`);
  }
}

async function waitPrompt(prompt) {
  // The last row with text is the prompt, the cursor after it.
  return pc.waitScreen((rows) => {
    const filled = rows.filter((r) => r.trim());
    return filled.length && filled[filled.length - 1].trimEnd() === prompt;
  }, `the prompt ${prompt}`);
}

async function state() {
  return page.evaluate(() => window.quorvex.state());
}

let failed = "";
function step(name, body) {
  test(name, async (t) => {
    if (failed) { t.skip(`an earlier step failed: ${failed}`); return; }
    try { await body(t); } catch (e) { failed = name; throw e; }
  });
}

test.after(async () => {
  await close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

step("the page boots DOS to the A: prompt, with an empty drive C:", async () => {
  await openPage();
  await pc.learnGlyphs();
  await pc.type("CLS\n");
  await waitPrompt("A:\\>");
  assert.deepEqual(await pc.tree(), {}, "drive C: holds files before anything was installed");
});

step("keys reach the PC by their place on the keyboard, whatever they type", async () => {
  // The keys of a French keyboard where a US one has Q, W and semicolon:
  // they type a, z and m there, and q, w and ; on the PC.
  const cdp = await page.createCDPSession();
  for (const [code, key, vk] of [["KeyQ", "a", 65], ["KeyW", "z", 90], ["Semicolon", "m", 77]]) {
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", code, key, text: key, windowsVirtualKeyCode: vk });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", code, key, windowsVirtualKeyCode: vk });
  }
  await waitPrompt("A:\\>qw;");
  for (let i = 0; i < 3; i++) await pc.press("Backspace");
  await waitPrompt("A:\\>");
});

step("INSTALL copies the product from A: to C:\\QV with its default answers", async () => {
  await pc.installWithDefaults();
  const tree = await pc.tree();
  assert.deepEqual(Object.keys(tree).sort(), INSTALLED.map((n) => `QV/${n}`));
  for (const name of INSTALLED) {
    assert.ok((await pc.readFile(`HDD/QV/${name}`)).equals(fs.readFileSync(path.join(DIST, name))), `C:\\QV\\${name} differs from the floppy's`);
  }
});

let mainScreen;
step("QVSETUP in C:\\QV shows its main screen", async () => {
  await pc.type("C:\nCD \\QV\n");
  await waitPrompt("C:\\QV>");
  await pc.type("QVSETUP\n");
  mainScreen = hostMainScreen(distFiles());
  await waitMainScreen(mainScreen, "QVSETUP's main screen");
});

step("F1 shows the help pop-up and Esc brings the main screen back", async () => {
  await pc.press("F1");
  const want = expectedRows(mainScreen);
  await pc.waitScreen((rows) => rows.some((r, i) => r !== want[i]) && rows.some((r) => r.includes("Menu Help")), "the Menu Help pop-up");
  await pc.press("Escape");
  await waitMainScreen(mainScreen, "the main screen again after Esc");
});

step("the hot-key editor beeps at a refused key and takes Ctrl+F6", async () => {
  // The editor reads the keyboard controller only while it waits for a key:
  // each key goes in once the screen shows the field that waits for it.
  const marked = (row, col) => (rows) => rows[row][col - 1] === "[" && rows[row][col + 10] === "]";
  await pc.type("c");                               // Change Hot Keys
  await pc.waitScreen(marked(9, 53), "the Main Menu shift key field marked");
  await pc.press("ArrowDown");
  await pc.waitScreen(marked(10, 53), "the Screen Modes shift key field marked");
  // A letter is no shift key: ErrorBeep, which the page must play.
  const before = (await state()).sound;
  assert.equal(before.muted, false);
  await pc.press("KeyA");
  await waitFor(async () => (await state()).sound.loud > before.loud,
                () => "the refusal beep among the samples played (the PC speaker through WebAudio)", 20000);
  // A key pressed while the editor beeps is lost (as on a PC): the next
  // one goes in after a fifth of a second of silence.
  await waitFor(async () => { const s = (await state()).sound; return s.quiet > s.rate / 5; },
                () => "the end of the beep");
  // Ctrl is tapped, not held: a held key repeats (as on a PC), and the
  // editor beeps at each repeat, missing a key pressed during the beep.
  await pc.press("ControlLeft");
  await pc.waitScreen(marked(10, 66), "the Screen Modes second key field marked after Ctrl");
  await pc.press("F6");
  await pc.waitScreen(marked(10, 53), "the Screen Modes shift key field marked again after F6");
  await pc.press("F10");
  await pc.waitScreen((rows) => /Screen Modes\s+-\s+Ctrl\s+\+\s+F6\b/.test(rows[10]) && !rows[10].includes("["),
                      "Ctrl + F6 on the Screen Modes row, the editor left");
});

let savedConfig;
step("Save & Exit writes QUORVEX.CFG, and the page downloads those 186 bytes", async () => {
  await pc.type("s");
  await waitPrompt("C:\\QV>");
  savedConfig = await pc.readFile("HDD/QV/QUORVEX.CFG");
  assert.equal(savedConfig.length, 186);
  assert.deepEqual([...savedConfig.subarray(9, 13)], [56, 14, 29, 64], "the hot keys Alt+BackSpace and Ctrl+F6");
  const downloads = fs.mkdtempSync(path.join(scratch, "downloads-"));
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.click("#download-cfg");
  const file = path.join(downloads, "QUORVEX.CFG");
  await waitFor(() => fs.existsSync(file) && fs.statSync(file).size === 186 &&
                      !fs.readdirSync(downloads).some((n) => n.endsWith(".crdownload")),
                () => `QUORVEX.CFG in ${downloads} (there: ${fs.readdirSync(downloads).join(", ") || "nothing"})`);
  assert.ok(fs.readFileSync(file).equals(savedConfig), "the download is not the file QVSETUP wrote");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "the focus went back to the screen");
});

const GENERIC = () => fs.readFileSync(path.join(DIST, "GENERIC.DRV"));
step("an upload of a wrong name or size is refused with a line that says why", async () => {
  const cases = [
    ["LONGERNAME.DRV", 1613, "is not a DOS file name"],
    ["QUORVEX (1).CFG", 186, "is not a DOS file name"],
    ["A.B.DRV", 1613, "is not a DOS file name"],
    ["NOTES.TXT", 1613, "neither a .CFG nor a .DRV"],
    ["PRN.DRV", 1613, "the name of a DOS device"],
    ["SHORT.DRV", 1612, "holds 1612 bytes"],
    ["LONG.DRV", 1614, "holds 1614 bytes"],
    ["QUORVEX.CFG", 185, "holds 185 bytes"],
    ["QUORVEX.CFG", 187, "holds 187 bytes"],
    ["OTHER.CFG", 186, "is not read by QVSETUP"],
  ];
  const before = await pc.tree();
  const input = await page.$("#upload");
  for (const [name, size, why] of cases) {
    const dir = fs.mkdtempSync(path.join(scratch, "upload-"));
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.alloc(size, 7));
    await page.evaluate(() => { document.getElementById("message").textContent = ""; });
    await input.uploadFile(file);
    const line = await waitFor(() => page.evaluate(() => document.getElementById("message").textContent),
                               () => `the page's answer to ${name}`);
    assert.match(line, new RegExp(`^Not uploaded: .*${why.replace(/[.()]/g, "\\$&")}`), `${name} (${size} bytes)`);
    assert.equal(await page.evaluate(() => document.getElementById("message").className), "refused");
  }
  assert.deepEqual(await pc.tree(), before, "a refused upload changed drive C:");
});

step("an uploaded printer configuration is listed at QVSETUP's next start", async () => {
  const dir = fs.mkdtempSync(path.join(scratch, "upload-"));
  const file = path.join(dir, "newone.drv");    // any case: DOS names are capitals
  fs.writeFileSync(file, GENERIC());
  await (await page.$("#upload")).uploadFile(file);
  await waitFor(() => page.evaluate(() => document.getElementById("message").className === "ok"),
                () => "the page's answer to newone.drv");
  assert.ok((await pc.readFile("HDD/QV/NEWONE.DRV")).equals(GENERIC()));
  await page.click("#screen");
  await pc.type("QVSETUP\n");
  await waitMainScreen(hostMainScreen({ ...distFiles(), "QUORVEX.CFG": savedConfig, "NEWONE.DRV": GENERIC() }),
                       "the main screen with NEWONE listed and the hot keys saved");
  await pc.press("Escape");
  await pc.type("y");
  await waitPrompt("C:\\QV>");
});

step("KELVAN shows its banner", async () => {
  await pc.type("CLS\nKELVAN\n");
  await pc.waitText("KELVAN Memory Map Utility  Version 1.00");
  await pc.waitText("Copyright (C) 1993 Quorvex Software");
  await waitPrompt("C:\\QV>");
});

step("the sound switch stops the sound and starts it again, the focus back on the screen", async () => {
  for (const [muted, label, audio] of [[true, "Sound: off", "suspended"], [false, "Sound: on", "running"]]) {
    await page.click("#sound");
    await waitFor(async () => { const s = (await state()).sound; return s.muted === muted && s.audio === audio; },
                  () => `the sound ${muted ? "off" : "on"} (WebAudio ${audio})`);
    assert.equal(await page.$eval("#sound", (b) => b.textContent), label);
    assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
  }
});

step("the PC pauses while the page is hidden and goes on when its screen is clicked", async () => {
  const other = await browser.newPage();
  await other.bringToFront();
  await waitFor(async () => (await state()).pauseReason === "hidden", () => "the pause of a hidden page");
  await page.bringToFront();
  await page.click("#screen");
  await waitFor(async () => (await state()).running, () => "the PC running again after a click");
  await other.close();
  await pc.type("CLS\n");
  await waitPrompt("C:\\QV>");
});

let driveBefore;
step("EXIT switches the PC off, and the page says so", async () => {
  driveBefore = await pc.tree();
  await page.evaluate(() => window.quorvex.save());
  await pc.type("EXIT\n");
  await waitFor(() => page.$eval("#status", (p) => p.textContent.includes("The PC is switched off")),
                () => "the status line telling that the PC is off");
});

step("a reload keeps drive C:, and the PC pauses when left alone", async () => {
  const before = driveBefore;
  await page.close();
  await openPage("?idle=3");
  assert.deepEqual(await pc.tree(), before, "drive C: after the reload");
  assert.ok((await pc.readFile("HDD/QV/QUORVEX.CFG")).equals(savedConfig));
  assert.ok((await pc.readFile("HDD/QV/NEWONE.DRV")).equals(GENERIC()));
  await pc.waitFirstPrompt();
  await waitFor(async () => (await state()).pauseReason === "idle", () => "the pause after 3 s without a key");
  await page.click("#screen");
  await waitFor(async () => (await state()).running, () => "the PC running again after a click");
});

step("Start again empties drive C:", async () => {
  await Promise.all([page.waitForNavigation(), page.click("#reset")]);
  await page.evaluate(() => window.quorvex.ready);
  await pc.waitFirstPrompt();
  assert.deepEqual(await pc.tree(), {});
});

step("nothing was fetched from another origin", async () => {
  const foreign = requests.filter((u) => !u.startsWith(origin + "/") && !u.startsWith(`blob:${origin}/`) && !u.startsWith("data:"));
  assert.deepEqual(foreign, []);
  assert.ok(requests.length > 0);
});

