// The game's page in headless Chromium on a phone's viewport with touch, against the local game
// server: it loads cleanly, a guest logs in by two taps, the road of one harvest is played by
// touch and ends on the server's balance, a chain is dragged on the link board, and a reload logs
// in again with the stored token.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');

const shots = process.env.FARM_WEB_SHOTS || path.join(s.repo, 'build', 'web-shots');
fs.mkdirSync(shots, { recursive: true });

// "12,345".
function grouped(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

test('the page in a phone browser', { timeout: 240000 }, async (t) => {
  const site = await s.startSite();
  const { browser, context } = await s.launchPhone();
  t.after(async () => { await browser.close(); site.stop(); });
  const page = await context.newPage();
  const errors = s.watchErrors(page);

  await t.test('loads without errors and shows the login screen', async () => {
    await page.goto(site.url);
    await page.evaluate(() => window.farm.ready());
    await s.waitActive(page, 'LoginPanel/login/btn_login', 20000);
    await page.waitForTimeout(500);
    await s.shot(page, path.join(shots, 'web-login.png'));
    assert.deepStrictEqual(errors, []);
    // The canvas holds the device's pixels (two per CSS pixel at most), and the game fills all
    // of them (the frame once covered only its top-left third on a 3x phone).
    const fill = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const ctx = c.getContext('2d');
      const at = (fx, fy) => Array.from(ctx.getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data);
      return { width: c.width, css: c.getBoundingClientRect().width, ratio: devicePixelRatio, corner: at(0.95, 0.95), middle: at(0.5, 0.5) };
    });
    assert.strictEqual(fill.width, Math.round(fill.css * Math.min(fill.ratio, 2)), JSON.stringify(fill));
    for (const px of [fill.corner, fill.middle]) assert.ok(px[3] === 255 && px[0] + px[1] + px[2] > 0, JSON.stringify(fill));
  });

  let user = '';
  await t.test('a guest logs in by touch: the privacy switch, then the login button', async () => {
    await s.tapNode(page, 'LoginPanel/login/toggle');
    await s.tapNode(page, 'LoginPanel/login/btn_login');
    await s.waitInactive(page, 'LoginPanel', 20000);
    // A new player is offered the day's sign-in as the farm opens: closed for now.
    await s.tapUntil(page, 'SignPanel/Bg/btn_close', 'Land2/land_lock/btn_unlock');
    await s.waitInactive(page, 'SignPanel', 5000);
    user = (await page.evaluate(() => window.farm.dump('player'))).user_id;
    assert.ok(user, 'the player has an id');
    await s.shot(page, path.join(shots, 'web-farm.png'));
  });

  await t.test('the road of one harvest by touch ends on the server\'s balance', async () => {
    // The second plot unlocks through the simulated video: its countdown, then its close button.
    await s.tapUntil(page, 'Land2/land_lock/btn_unlock', 'LandEventPanel/Bg/btn_event');
    await s.tapNode(page, 'LandEventPanel/Bg/btn_event');
    await s.waitActive(page, 'AdOverlay/Countdown', 5000);
    await s.shot(page, path.join(shots, 'web-video.png'));
    await s.tapNode(page, 'AdOverlay/Done');
    // Watering ripens the crop at once: free for the first ones of a day, else through a video.
    await s.tapUntil(page, 'Land2/btn_water', 'LandEventPanel/Bg');
    await page.waitForTimeout(500);
    if ((await s.node(page, 'LandEventPanel/Bg/btn_event_noad')).active) {
      await s.tapNode(page, 'LandEventPanel/Bg/btn_event_noad');
    } else {
      await s.tapNode(page, 'LandEventPanel/Bg/btn_event');
      await s.tapNode(page, 'AdOverlay/Done');
    }
    await s.waitActive(page, 'SpinRewardPanel/Bg/btn_get', 10000);
    await page.waitForTimeout(1200);
    await s.tapNode(page, 'SpinRewardPanel/Bg/btn_get');
    // The harvest through the video, then the collect.
    await s.tapUntil(page, 'Land2/btn_mature', 'RedBagPanel');
    const face = (await s.node(page, 'RedBagPanel/Bg/gold') || {}).active ? 'gold' : 'normal';
    await s.tapNode(page, `RedBagPanel/Bg/${face}/btn_ad`);
    await s.tapNode(page, 'AdOverlay/Done');
    await s.waitActive(page, `RedBagRewardPanel/Bg/${face}_up/btn_get`, 10000);
    await page.waitForTimeout(1000);
    await s.shot(page, path.join(shots, 'web-result.png'));
    await s.tapNode(page, `RedBagRewardPanel/Bg/${face}_up/btn_get`);
    await page.waitForTimeout(4000);
    await s.shot(page, path.join(shots, 'web-topbar.png'));

    // The client holds the server's balance; the top bar, once it has rolled, shows it less the
    // growth the crops have not paid out yet.
    let shown, expected;
    for (const until = Date.now() + 15000; ;) {
      const server = await s.getJson(`${site.game}control/player?user=${user}`);
      const held = await page.evaluate(() => window.farm.dump('player'));
      assert.strictEqual(held.balance.chips, server.balance.chips);
      const unseen = (held.lands || []).reduce((sum, l) => sum + (l.left_reward || 0), 0);
      expected = grouped(server.balance.chips - unseen);
      shown = (await s.node(page, 'TopMenuBar/text_rp')).text;
      if (shown === expected || Date.now() > until) break;
      await page.waitForTimeout(200);
    }
    assert.strictEqual(shown, expected);
    const ledger = await s.getJson(`${site.game}control/ledger?user=${user}`);
    assert.ok(ledger.rows.some((r) => r.path === 'land/claim'), JSON.stringify(ledger.rows));
  });

  await t.test('a finger drags a chain across the link board', async () => {
    // The first deal puts three corn at the top of the middle column, under the guide's hand.
    assert.strictEqual((await s.node(page, 'Link/bar/text_process')).text, '0%');
    await s.dragThrough(page, ['Link/board/items/2-0', 'Link/board/items/2-1', 'Link/board/items/2-2']);
    const until = Date.now() + 5000;
    while ((await s.node(page, 'Link/bar/text_process')).text === '0%') {
      assert.ok(Date.now() < until, 'the chain cleared nothing');
      await page.waitForTimeout(100);
    }
    assert.strictEqual((await s.node(page, 'Link/bar/text_process')).text, '11%');
    assert.ok(!(await s.node(page, 'Link/guide')).active, 'the guide hand is gone');
    await s.shot(page, path.join(shots, 'web-link.png'));
  });

  await t.test('a reload logs in with the stored token', async () => {
    await page.evaluate(() => window.farm.saved());
    await page.reload();
    await page.evaluate(() => window.farm.ready());
    // No login screen: the stored token goes straight to the farm of the same player.
    await s.waitActive(page, 'Land2/btn_water', 20000).catch(() => s.waitActive(page, 'Land1', 1000));
    const again = await page.evaluate(() => window.farm.dump('player'));
    assert.strictEqual(again.user_id, user);
    assert.ok(!((await s.node(page, 'LoginPanel/login') || {}).active), 'the login screen is not shown');
    assert.deepStrictEqual(errors, []);
  });
});

test('a script written for the headless host runs unchanged in the page', { timeout: 120000 }, async (t) => {
  const site = await s.startSite();
  const { browser, context } = await s.launchPhone();
  t.after(async () => { await browser.close(); site.stop(); });
  const page = await context.newPage();
  const errors = s.watchErrors(page);
  await page.goto(site.url);
  const demo = fs.readFileSync(path.join(s.repo, 'scripts', 'demo.script'), 'utf8');
  assert.strictEqual(await page.evaluate((text) => window.farm.runScript(text), demo), '');
  assert.ok(!((await s.node(page, 'LoginPanel') || {}).active), 'the script logged in');
  // A failing line stops the script with the headless host's message.
  const failure = await page.evaluate(() => window.farm.runScript('expect active LoginPanel/login\n'));
  assert.match(failure, /^script line 1: /);
  assert.deepStrictEqual(errors.filter((e) => !e.includes('script line 1')), []);
});
