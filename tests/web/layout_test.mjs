// node tests/web/layout_test.mjs BUILD_DIR: the laid-out page (build/web) as
// a static host serves it: every file has a gzip copy that unpacks to the
// same bytes (a stale copy would serve an old page to most browsers), every
// file the page names is there, and the page's own files name no other
// origin to load from.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const BUILD = path.resolve(process.argv[2] ?? "build");
const WEB = path.join(BUILD, "web");
if (!fs.existsSync(path.join(WEB, "index.html"))) {
  console.error(`not built: ${WEB} (cmake --build ${BUILD} --target web; npm ci in web/ first)`);
  process.exit(process.env.CI === "true" ? 1 : 77);
}

function files(dir, prefix = "") {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name), prefix + e.name + "/") : [prefix + e.name]);
}
const all = files(WEB);
const OWN = ["index.html", "page.js", "keys.js", "store.js", "speaker-worklet.js", "style.css"];

test("every file has a gzip copy of the same bytes, and no copy is left without its file", () => {
  for (const f of all.filter((n) => !n.endsWith(".gz"))) {
    assert.ok(all.includes(f + ".gz"), `${f}.gz is missing`);
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(WEB, f + ".gz"))).equals(fs.readFileSync(path.join(WEB, f))),
              `${f}.gz does not unpack to ${f}`);
  }
  for (const f of all.filter((n) => n.endsWith(".gz"))) assert.ok(all.includes(f.slice(0, -3)), `${f} has no file`);
});

test("the files the page names are laid out, and none is on another origin", () => {
  const refs = [];
  for (const f of OWN) {
    const text = fs.readFileSync(path.join(WEB, f), "utf8");
    const patterns = [/\b(?:src|href)="([^"]*)"/g, /\bimport\b[^"']*["']([^"']+)["']/g, /\bfetch\(\s*["'`]([^"'`]+)["'`]/g,
                      /\baddModule\(\s*["'`]([^"'`]+)["'`]/g, /\burl\(\s*["']?([^"')]+)/g];
    for (const re of patterns) for (const m of text.matchAll(re)) refs.push([f, m[1]]);
  }
  // The references every visit needs, found where the page makes them.
  const named = new Set(refs.map(([, r]) => r));
  for (const r of ["style.css", "emulators/emulators.js", "page.js", "./keys.js", "./store.js", "QUORVEX.IMG", "speaker-worklet.js"]) {
    assert.ok(named.has(r), `no reference to ${r} found in the page's files: ${JSON.stringify(refs)}`);
  }
  for (const [from, ref] of refs) {
    if (ref.startsWith("data:")) continue;
    assert.doesNotMatch(ref, /^[a-z]+:|^\/\//i, `${from} loads ${ref} from another origin`);
    const target = path.posix.normalize(path.posix.join(path.posix.dirname(from), ref.split(/[?#]/)[0]));
    assert.ok(all.includes(target), `${from} names ${ref}, which is not in ${WEB}`);
  }
  // The emulator is loaded by name at run time: its engine must be there.
  for (const f of ["emulators/wdosbox-x.js", "emulators/wdosbox-x.wasm", "emulators/LICENSE", "QUORVEX.IMG"]) {
    assert.ok(all.includes(f), `${f} is missing`);
  }
});
