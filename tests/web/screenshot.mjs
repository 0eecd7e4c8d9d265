// node tests/web/screenshot.mjs [BUILD_DIR] [OUT.png]: the README's picture of
// the page (web/page.png): QVSETUP's main screen after INSTALL, in headless
// Chromium at 1000 x 1040.
import path from "node:path";
import { launch, PcPage, ScreenReader, SOURCE } from "./browser.mjs";

const BUILD = path.resolve(process.argv[2] ?? path.join(SOURCE, "build"));
const OUT = path.resolve(process.argv[3] ?? path.join(SOURCE, "web", "page.png"));
const { serve } = await import(path.join(SOURCE, "web", "serve.mjs"));
const server = await serve(path.join(BUILD, "web"), 0);
const { browser, close } = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 1040 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.evaluate(() => window.quorvex.ready);
  await page.click("#screen");
  const pc = new PcPage(page, new ScreenReader());
  await pc.learnGlyphs();
  await pc.type("CLS\n");
  await pc.installWithDefaults();
  await pc.type("C:\nCD \\QV\nQVSETUP\n");
  await pc.waitText("Available Printer Configurations");
  await page.screenshot({ path: OUT });
  console.log(`written: ${OUT}`);
} finally {
  await close();
  server.close();
}
