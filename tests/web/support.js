// What the page tests share: the local game server, the page served beside it on one origin,
// and a phone-sized headless Chromium.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const repo = path.resolve(__dirname, '..', '..');
const page_dir = process.env.FARM_WEB_DIR || path.join(repo, 'build', 'web');
const server_bin = process.env.FARM_SERVER || path.join(repo, 'build', 'bin', 'farm-server');
const chromium_bin = process.env.FARM_CHROMIUM || '/usr/bin/chromium';

// farm-server on an ephemeral port; resolves with its address once it says it is ready.
function startGameServer(extraArgs = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-web-'));
  const child = spawn(server_bin, ['--port', '0', '--admin-port', '0', '--db', path.join(dir, 'server.db'),
                                   ...extraArgs], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('farm-server did not start: ' + log)), 15000);
    const seen = (chunk) => {
      log += chunk;
      const m = /ready on (http:\/\/[^ ]+\/)api\/ \(admin (http:\/\/[^ ]+\/)\)/.exec(log);
      if (!m) return;
      clearTimeout(timer);
      resolve({
        base: m[1],
        admin: m[2],
        log: () => log,
        stop: () => { child.kill(); fs.rmSync(dir, { recursive: true, force: true }); },
      });
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', (c) => { log += c; });
    child.on('exit', (code) => reject(new Error('farm-server exited with ' + code + ': ' + log)));
  });
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.ttc': 'font/collection', '.script': 'text/plain' };

// The page's folder and the servers behind one origin: /api/ and /control/ go to the game
// server, /admin/ to the attribution server.
function servePage(game) {
  const server = http.createServer((req, res) => {
    const admin = req.url.startsWith('/admin/');
    if (admin || req.url.startsWith('/api/') || req.url.startsWith('/control/')) {
      const target = new URL(admin ? game.admin : game.base);
      const fwd = http.request({ host: target.hostname, port: target.port, method: req.method,
                                 path: admin ? req.url.slice('/admin'.length) : req.url,
                                 headers: req.headers }, (up) => {
        res.writeHead(up.statusCode, up.headers);
        up.pipe(res);
      });
      fwd.on('error', () => { res.writeHead(502); res.end(); });
      req.pipe(fwd);
      return;
    }
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(page_dir, rel);
    if (!file.startsWith(page_dir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404); res.end(); return;
    }
    // Compressed when the browser takes it, revalidated by its tag: as a web server sends it.
    const st = fs.statSync(file);
    const tag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`;
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache', ETag: tag };
    if (req.headers['if-none-match'] === tag) { res.writeHead(304, headers); res.end(); return; }
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      headers['Content-Encoding'] = 'gzip';
      res.writeHead(200, headers);
      fs.createReadStream(file).pipe(zlib.createGzip({ level: 6 })).pipe(res);
      return;
    }
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, stop: () => server.close() });
  }));
}

// The game server and the page, either farm-server's own --web or the stand-in above.
async function startSite() {
  const game = await startGameServer();
  const site = await servePage(game);
  return { url: site.url, game: game.base, log: game.log, stop: () => { site.stop(); game.stop(); } };
}

async function launchPhone() {
  const browser = await chromium.launch({ executablePath: chromium_bin, headless: true,
                                          args: ['--use-gl=angle', '--use-angle=swiftshader', '--ignore-gpu-blocklist'] });
  // A phone in portrait: 390 × 844 CSS pixels at three device pixels each, touch.
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
  return { browser, context };
}

// Collects what the page reports as wrong: uncaught exceptions and console errors.
function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url() + ' ' + (r.failure() || {}).errorText));
  return errors;
}

// A node of the running game: its rectangle in CSS pixels of the page, whether it is active, its text.
async function node(page, nodePath) {
  await page.waitForFunction(() => window.farm, null, { timeout: 20000 });
  return page.evaluate(async (p) => { await window.farm.ready(); return window.farm.node(p); }, nodePath);
}

// Waits until the node is active; returns it.
async function waitActive(page, nodePath, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const n = await node(page, nodePath);
    if (n && n.active) return n;
    if (Date.now() > until) throw new Error(nodePath + ' did not become active: ' + JSON.stringify(n));
    await page.waitForTimeout(100);
  }
}

// Waits until the node is inactive or gone.
async function waitInactive(page, nodePath, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const n = await node(page, nodePath);
    if (!n || !n.active) return;
    if (Date.now() > until) throw new Error(nodePath + ' is still active');
    await page.waitForTimeout(100);
  }
}

// A finger on the node's centre.
async function tapNode(page, nodePath) {
  const n = await waitActive(page, nodePath);
  await page.touchscreen.tap(n.rect[0] + n.rect[2] / 2, n.rect[1] + n.rect[3] / 2);
  return n;
}

// A finger pressed on the first node, moved through the centres of the others, lifted on the last.
async function dragThrough(page, nodePaths, stepsBetween = 6) {
  const points = [];
  for (const p of nodePaths) {
    const n = await waitActive(page, p);
    points.push({ x: n.rect[0] + n.rect[2] / 2, y: n.rect[1] + n.rect[3] / 2 });
  }
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, pt) => cdp.send('Input.dispatchTouchEvent',
                                       { type, touchPoints: pt ? [{ x: pt.x, y: pt.y }] : [] });
  await touch('touchStart', points[0]);
  for (let i = 1; i < points.length; ++i) {
    for (let k = 1; k <= stepsBetween; ++k) {
      const a = points[i - 1], b = points[i], f = k / stepsBetween;
      await touch('touchMove', { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f });
      await page.waitForTimeout(16);
    }
  }
  await page.waitForTimeout(50);
  await touch('touchEnd');
  await cdp.detach();
}

// Taps until `expectPath` is active: a tap while the farm still animates may be taken by it.
async function tapUntil(page, nodePath, expectPath, tries = 4) {
  for (let i = 0; ; ++i) {
    await tapNode(page, nodePath);
    try {
      return await waitActive(page, expectPath, 2500);
    } catch (e) {
      if (i + 1 >= tries) throw e;
    }
  }
}

async function getJson(url) {
  const res = await fetch(url);
  if (!res.ok) throw new Error(url + ': ' + res.status);
  return res.json();
}

module.exports = { repo, page_dir, startSite, launchPhone, watchErrors, node, waitActive, waitInactive, tapNode, tapUntil, dragThrough, getJson };
