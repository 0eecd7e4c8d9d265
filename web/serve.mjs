#!/usr/bin/env node
// node web/serve.mjs [DIR] [PORT]: serves the laid-out page (build/web by
// default) on http://127.0.0.1:PORT/ (8080 by default; 0 takes a free port),
// with the gzip copy of a file where the browser accepts gzip, as a static
// host that serves precompressed files does.  Only GET and HEAD, only files
// inside DIR.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".png": "image/png", ".json": "application/json",
  ".IMG": "application/octet-stream", "": "text/plain; charset=utf-8",
};

export function serve(dir, port = 8080, log = () => {}) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    log(req);
    if (req.method !== "GET" && req.method !== "HEAD") { res.writeHead(405).end(); return; }
    let name;
    try { name = decodeURIComponent(new URL(req.url, "http://x").pathname); } catch { res.writeHead(400).end(); return; }
    if (name.endsWith("/")) name += "index.html";
    const file = path.resolve(root, "." + name);
    if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    let stat;
    try { stat = fs.statSync(file); } catch { stat = null; }
    if (!stat || !stat.isFile()) { res.writeHead(404, { "Content-Type": TYPES[""] }).end("not found\n"); return; }
    const headers = { "Content-Type": TYPES[path.extname(file)] ?? TYPES[".IMG"], "Cache-Control": "no-cache", Vary: "Accept-Encoding" };
    let body = file;
    if (/\bgzip\b/.test(req.headers["accept-encoding"] ?? "") && fs.existsSync(file + ".gz")) {
      body = file + ".gz";
      headers["Content-Encoding"] = "gzip";
    }
    headers["Content-Length"] = fs.statSync(body).size;
    res.writeHead(200, headers);
    if (req.method === "HEAD") { res.end(); return; }
    fs.createReadStream(body).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const dir = process.argv[2] ?? path.join(here, "..", "build", "web");
  if (!fs.existsSync(path.join(dir, "index.html"))) {
    console.error(`${dir}/index.html is missing: build the page first (cmake --build build --target web)`);
    process.exit(1);
  }
  const server = await serve(dir, Number(process.argv[3] ?? 8080));
  console.log(`The page is at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops the server)`);
}
