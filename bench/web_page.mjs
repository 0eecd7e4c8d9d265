#!/usr/bin/env node
// node bench/web_page.mjs [BUILD_DIR] [--runs N]: figures of the web page
// (build/web, served from 127.0.0.1 and opened in headless Chromium):
//   - its weight: each file a visit loads, raw and as its gzip copy;
//   - time from navigation to the DOS prompt (a fresh browser profile each
//     run, so an empty drive C:), then in one visit the time INSTALL takes,
//     from Enter on QVSETUP to its main screen, and from Enter on KELVAN to
//     its banner (minimum, median, maximum of N runs);
//   - the CPU time of all of Chromium's processes over 5 s at the DOS prompt,
//     in QVSETUP's main menu, with the page hidden and paused when left alone,
//     as a percentage of one core.
// Figures, not a test: nothing fails on a slow machine.
import fs from "node:fs";
import path from "node:path";
import { launch, PcPage, ScreenReader, SOURCE, missingTools, waitFor } from "../tests/web/browser.mjs";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const RUNS = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 3;
const BUILD = path.resolve(args[0] ?? path.join(SOURCE, "build"));
const missing = missingTools(BUILD);
if (missing) {
  console.error(`not installed: ${missing}`);
  process.exit(1);
}
const { serve } = await import(path.join(SOURCE, "web", "serve.mjs"));
const WEB = path.join(BUILD, "web");
const server = await serve(WEB, 0);
const origin = `http://127.0.0.1:${server.address().port}`;
const reader = new ScreenReader();

const ms = (t) => `${(t / 1000).toFixed(2)} s`;
function spread(values) {
  const v = [...values].sort((a, b) => a - b);
  return `${ms(v[0])} / ${ms(v[Math.floor(v.length / 2)])} / ${ms(v[v.length - 1])}`;
}

// CPU seconds (user + system) of a process and all its descendants.
function cpuSeconds(root) {
  const parent = new Map(), ticks = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(pid), Number(f[1]));
      ticks.set(Number(pid), Number(f[11]) + Number(f[12]));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) { total += t; break; }
  }
  return total / 100;  // clock ticks of 1/100 s
}

async function cpuOver(browser, seconds = 5) {
  const pid = browser.process().pid;
  const a = cpuSeconds(pid), t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  return `${(100 * (cpuSeconds(pid) - a) / ((Date.now() - t0) / 1000)).toFixed(0)} %`;
}

async function visit(browser, query = "") {
  const page = await browser.newPage();
  const loaded = [];
  page.on("requestfinished", (r) => loaded.push(new URL(r.url()).pathname));
  const t0 = Date.now();
  await page.goto(`${origin}/${query}`);
  await page.evaluate(() => window.quorvex.ready);
  await page.click("#screen");
  const pc = new PcPage(page, reader);
  await pc.waitFirstPrompt();
  return { page, pc, loaded, prompt: Date.now() - t0 };
}

// The weight of what a visit loads.
{
  const { browser, close } = await launch();
  const { loaded } = await visit(browser);
  await close();
  const files = [...new Set(loaded.map((p) => (p.endsWith("/") ? p + "index.html" : p).slice(1)))]
    .filter((f) => fs.existsSync(path.join(WEB, f)));
  let raw = 0, gz = 0;
  console.log("Page weight (what a visit loads):");
  for (const f of files.sort()) {
    const r = fs.statSync(path.join(WEB, f)).size, g = fs.statSync(path.join(WEB, f + ".gz")).size;
    raw += r; gz += g;
    console.log(`  ${f.padEnd(28)} ${String(r).padStart(10)} B raw ${String(g).padStart(10)} B gzip`);
  }
  console.log(`  ${"total".padEnd(28)} ${String(raw).padStart(10)} B raw ${String(gz).padStart(10)} B gzip` +
              ` (${(raw / 1e6).toFixed(2)} MB / ${(gz / 1e6).toFixed(2)} MB)`);
}

const prompt = [], install = [], qvsetup = [], kelvan = [];
let cpu = null;
for (let run = 0; run < RUNS; run++) {
  const { browser, close } = await launch();
  const v = await visit(browser);
  prompt.push(v.prompt);
  const { page, pc } = v;
  if (!reader.list.length) await pc.learnGlyphs();
  await pc.type("CLS\n");
  await pc.waitText("A:\\>");
  let t = Date.now();
  await pc.installWithDefaults();
  install.push(Date.now() - t);
  await pc.type("C:\nCD \\QV\nCLS\n");
  await pc.waitScreen((rows) => rows.filter((r) => r.trim()).length === 1 && rows.some((r) => r.trimEnd() === "C:\\QV>"), "the prompt C:\\QV> alone");
  const atPrompt = run === 0 ? await cpuOver(browser) : null;
  t = Date.now();
  await pc.type("QVSETUP\n");
  await pc.waitText("Available Printer Configurations");
  qvsetup.push(Date.now() - t);
  const inMenu = run === 0 ? await cpuOver(browser) : null;
  await pc.press("Escape");
  await pc.type("y");
  await pc.waitScreen((rows) => rows.filter((r) => r.trim()).pop()?.trimEnd() === "C:\\QV>", "the prompt C:\\QV> again");
  t = Date.now();
  await pc.type("KELVAN\n");
  await pc.waitText("KELVAN Memory Map Utility");
  kelvan.push(Date.now() - t);
  if (run === 0) {
    const other = await browser.newPage();
    await other.bringToFront();
    await waitFor(() => page.evaluate(() => window.quorvex.state().pauseReason === "hidden"), () => "the pause of the hidden page");
    const hidden = await cpuOver(browser);
    await other.close();
    await page.close();
    const idle = await visit(browser, "?idle=2");
    await waitFor(() => idle.page.evaluate(() => window.quorvex.state().pauseReason === "idle"), () => "the pause after 2 s alone");
    const paused = await cpuOver(browser);
    cpu = { atPrompt, inMenu, hidden, paused };
  }
  await close();
}
server.close();

console.log(`Times (minimum / median / maximum of ${RUNS} runs):`);
console.log(`  navigation to the DOS prompt   ${spread(prompt)}`);
console.log(`  INSTALL with both defaults     ${spread(install)}`);
console.log(`  QVSETUP to its main screen     ${spread(qvsetup)}`);
console.log(`  KELVAN to its banner           ${spread(kelvan)}`);
console.log("Chromium's CPU over 5 s (100 % = one core):");
console.log(`  visible, at the DOS prompt     ${cpu.atPrompt}`);
console.log(`  visible, QVSETUP's main menu   ${cpu.inMenu}`);
console.log(`  hidden (another tab in front)  ${cpu.hidden}`);
console.log(`  paused, left alone             ${cpu.paused}`);
