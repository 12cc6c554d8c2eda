// Figures of the page in headless Chromium (phone viewport, touch, software GL), against the
// local game server on loopback: bytes over the wire on the first load and from the cache, the
// time from navigation to the login screen, and the main thread's time per frame on the farm,
// warm and idle; and the peer workload of bench/engine/app on App::frame in the page (compare
// with build/bin/bench-app-frame --benchmark_filter='PeerWorkload/rects:2000'). Run after
// scripts/web.sh and a normal build:
//   node bench/web/measure.js
'use strict';
const s = require('../../tests/web/support');

function stats(xs) {
  const v = [...xs].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { median: at(0.5), p95: at(0.95), n: v.length };
}

// Every frame's main-thread time over `ms`, read after each animation frame.
async function frameTimes(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    const out = [], end = performance.now() + ms;
    const tick = () => {
      out.push(window.farm.frameCpuMs());
      if (performance.now() < end) requestAnimationFrame(tick); else resolve(out);
    };
    requestAnimationFrame(tick);
  }), ms);
}

async function bytesOf(page, cdp, load) {
  let total = 0;
  const seen = (e) => { total += e.encodedDataLength; };
  cdp.on('Network.loadingFinished', seen);
  await load();
  await page.waitForTimeout(1000);
  cdp.off('Network.loadingFinished', seen);
  return total;
}

(async () => {
  const site = await s.startSite();
  const { browser, context } = await s.launchPhone();
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    let loginMs = 0;
    const first = await bytesOf(page, cdp, async () => {
      const t0 = Date.now();
      await page.goto(site.url);
      await s.waitActive(page, 'LoginPanel/login/btn_login', 20000);
      loginMs = Date.now() - t0;
    });
    const again = await bytesOf(page, cdp, async () => {
      await page.reload();
      await s.waitActive(page, 'LoginPanel/login/btn_login', 20000);
    });
    // A navigation in a fresh tab with the page's files cached.
    const timed = [];
    for (let i = 0; i < 3; ++i) {
      const t0 = Date.now();
      await page.reload();
      await s.waitActive(page, 'LoginPanel/login/btn_login', 20000);
      timed.push(Date.now() - t0);
    }
    await s.tapNode(page, 'LoginPanel/login/toggle');
    await s.tapNode(page, 'LoginPanel/login/btn_login');
    await s.waitInactive(page, 'LoginPanel', 20000);
    await s.tapUntil(page, 'SignPanel/Bg/btn_close', 'Land2/land_lock/btn_unlock');
    await page.waitForTimeout(3000);
    const warm = stats(await frameTimes(page, 5000));
    // Idle: no input, nothing opening; whatever the farm still animates keeps running.
    await page.waitForTimeout(5000);
    const idle = stats(await frameTimes(page, 5000));
    // The peer workload: its own small program, timed inside the page.
    const peer = await context.newPage();
    const lines = [];
    peer.on('console', (m) => { if (m.text().startsWith('peer:')) lines.push(m.text()); });
    await peer.goto(site.url + 'bench/peer.html');
    for (const until = Date.now() + 120000; lines.length < 2 && Date.now() < until;) await peer.waitForTimeout(200);
    const mb = (b) => (b / 1e6).toFixed(2) + ' MB';
    console.log(`first load, compressed:         ${mb(first)}`);
    console.log(`reload from the cache:          ${(again / 1e3).toFixed(1)} kB`);
    console.log(`navigation to the login screen: ${loginMs} ms cold, ${timed.join(' / ')} ms cached`);
    console.log(`farm frame, warm (main thread): median ${warm.median.toFixed(2)} ms, p95 ${warm.p95.toFixed(2)} ms over ${warm.n} frames`);
    console.log(`farm frame, idle (main thread): median ${idle.median.toFixed(2)} ms, p95 ${idle.p95.toFixed(2)} ms over ${idle.n} frames`);
    lines.forEach((l) => console.log(l));
  } finally {
    await browser.close();
    site.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
