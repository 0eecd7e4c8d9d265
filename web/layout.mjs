#!/usr/bin/env node
// node web/layout.mjs SOURCE_DIR FLOPPY_IMAGE OUT_DIR: lays out the page in
// OUT_DIR: the page's own files, the floppy image, the emulator (only the
// DOSBox-X engine the page runs, with its licence) from SOURCE_DIR's
// node_modules, and a gzip copy FILE.gz beside every file for static hosts
// that serve precompressed files.  Files left from an older layout go.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [src, floppy, out] = process.argv.slice(2);
if (!src || !floppy || !out) {
  console.error("usage: layout.mjs SOURCE_DIR FLOPPY_IMAGE OUT_DIR");
  process.exit(2);
}
const dist = path.join(src, "node_modules", "emulators", "dist");
if (!fs.existsSync(path.join(dist, "wdosbox-x.wasm"))) {
  console.error(`${dist}/wdosbox-x.wasm is missing: run "npm ci" in ${src} first`);
  process.exit(1);
}
const files = [
  ["index.html", path.join(src, "index.html")],
  ["page.js", path.join(src, "page.js")],
  ["keys.js", path.join(src, "keys.js")],
  ["store.js", path.join(src, "store.js")],
  ["speaker-worklet.js", path.join(src, "speaker-worklet.js")],
  ["style.css", path.join(src, "style.css")],
  ["QUORVEX.IMG", floppy],
  ["emulators/emulators.js", path.join(dist, "emulators.js")],
  ["emulators/wdosbox-x.js", path.join(dist, "wdosbox-x.js")],
  ["emulators/wdosbox-x.wasm", path.join(dist, "wdosbox-x.wasm")],
  ["emulators/LICENSE", path.join(src, "node_modules", "emulators", "LICENSE")],
];
fs.rmSync(out, { recursive: true, force: true });
for (const [name, from] of files) {
  const to = path.join(out, name);
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const data = fs.readFileSync(from);
  fs.writeFileSync(to, data);
  fs.writeFileSync(to + ".gz", zlib.gzipSync(data, { level: 9 }));
}
