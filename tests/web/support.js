// What the page tests share: the local game server, the page served beside it on one origin,
// and a phone-sized headless Chromium.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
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

// The game server with the page's folder: farm-server serves both on one origin.
async function startSite() {
  const game = await startGameServer(['--web', page_dir]);
  return { url: game.base, game: game.base, log: game.log, stop: game.stop };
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
// farm-server --web serves no /admin/ (the attribution server has a port of its own), so the
// page's attribution reports fail there as they would offline; the game goes on without them.
function watchErrors(page) {
  const errors = [];
  const attribution = (url) => new URL(url).pathname.startsWith('/admin/');
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (m.text().startsWith('Failed to load resource') && attribution(m.location().url || 'http://x/')) return;
    errors.push('console: ' + m.text());
  });
  page.on('requestfailed', (r) => {
    if (!attribution(r.url())) errors.push('request failed: ' + r.url() + ' ' + (r.failure() || {}).errorText);
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && !attribution(r.url())) errors.push('HTTP ' + r.status() + ': ' + r.url());
  });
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

// The game's canvas as a picture, at the page's own scale (CSS pixels).
async function shot(page, file) {
  const box = await page.locator('#canvas').boundingBox();
  await page.screenshot({ path: file, clip: box, scale: 'css' });
}

async function getJson(url) {
  const res = await fetch(url);
  if (!res.ok) throw new Error(url + ': ' + res.status);
  return res.json();
}

module.exports = { repo, page_dir, startSite, launchPhone, watchErrors, node, waitActive, waitInactive, tapNode, tapUntil, dragThrough, shot, getJson };
