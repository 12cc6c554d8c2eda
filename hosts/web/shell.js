// The page's glue, run before the program: the browser's storage under /persist, the canvas,
// sound on the first tap, and window.farm for scripts and tests.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.canvas = Module.canvas || document.getElementById('canvas');
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  // Preferences, caches and saved pictures live in IndexedDB; main() starts once they are read.
  FS.mkdir('/persist');
  FS.mount(IDBFS, {}, '/persist');
  addRunDependency('farm-storage');
  FS.syncfs(true, function (err) {
    if (err) console.error('farm: the stored data could not be read: ' + err);
    removeRunDependency('farm-storage');
  });
});

// The program is kept in the browser's cache storage under its build's own name, so a later
// visit compiles it from there instead of downloading it again (the server sends every file
// with "no-cache" and no validator). A new build has a new name; the old ones are dropped.
Module.instantiateWasm = function (imports, done) {
  var name = 'farm.wasm?v=' + (Module.farmBuild || 'dev');
  var start = function (response) {
    return WebAssembly.instantiateStreaming(response, imports).catch(function () {
      // A server without the wasm type, or an old browser: from bytes.
      return fetch(name).then(function (r) { return r.arrayBuffer(); })
        .then(function (b) { return WebAssembly.instantiate(b, imports); });
    });
  };
  var got = (typeof caches === 'undefined') ? start(fetch(name)) :
    caches.open('farm-wasm').then(function (cache) {
      return cache.match(name).then(function (hit) {
        if (hit) return start(hit);
        return fetch(name).then(function (r) {
          if (r.ok) {
            cache.keys().then(function (ks) { ks.forEach(function (k) { if (!k.url.endsWith(name)) cache.delete(k); }); });
            cache.put(name, r.clone());
          }
          return start(r);
        });
      });
    });
  got.then(function (out) { done(out.instance, out.module); })
     .catch(function (e) { console.error('farm: the program could not start: ' + e); });
  return {};
};

(function () {
  var syncing = false, again = false, timer = null, waiters = [];
  function sync() {
    timer = null;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('farm: saving to the browser storage failed: ' + err);
      if (again) { again = false; sync(); return; }
      var w = waiters; waiters = [];
      w.forEach(function (f) { f(); });
    });
  }
  // Every write of the game's files lands here; writes close together are saved together.
  Module.farmFilesWritten = function () {
    if (!timer) timer = setTimeout(sync, 200);
  };
  window.addEventListener('pagehide', function () { if (timer) { clearTimeout(timer); sync(); } });

  // The whole CJK font, fetched once the game meets a character its cut-down font lacks.
  Module.farmNeedFullFont = function () {
    fetch('font-full.ttc').then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile('/data/fonts/full.ttc', new Uint8Array(bytes));
      Module.ccall('farm_full_font_ready', null, [], []);
    }).catch(function (e) { console.warn('farm: the whole font could not be fetched: ' + e); });
  };
  // A picture the game saved to the gallery (the share poster) is offered as a download.
  Module.farmOfferDownload = function (path) {
    var bytes = FS.readFile(path);
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    a.download = path.split('/').pop();
    document.body.appendChild(a);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  };

  var ready, readyPromise = new Promise(function (r) { ready = r; });
  var scriptDone = null;
  Module.farmReady = function () { if (Module.farmShown) Module.farmShown(); ready(); };
  Module.farmScriptFinished = function (failure) {
    var f = scriptDone; scriptDone = null;
    if (f) f(failure);
  };
  window.farm = {
    // Resolves once the game shows its first scene.
    ready: function () { return readyPromise; },
    // Runs an automation script; resolves with "" when it passed, else the failure.
    runScript: function (text) {
      return readyPromise.then(function () {
        return new Promise(function (resolve) {
          scriptDone = resolve;
          if (!Module.ccall('farm_run_script', 'number', ['string'], [text])) {
            scriptDone = null;
            resolve('the script could not be read (see the console)');
          }
        });
      });
    },
    // Resolves once every file written so far is in the browser's storage.
    saved: function () {
      return new Promise(function (resolve) {
        if (!timer && !syncing) { resolve(); return; }
        waiters.push(resolve);
      });
    },
    // A node by its automation path: {rect: [x, y, w, h] in CSS pixels of the canvas, active, text}.
    node: function (path) {
      var r = Module.canvas.getBoundingClientRect();
      var n = JSON.parse(Module.ccall('farm_node_json', 'string', ['string'], [path]));
      if (n) { n.rect[0] += r.left; n.rect[1] += r.top; }
      return n;
    },
    // What the automation's dump command shows: 'player', 'prefs', 'requests' or 'android'.
    dump: function (what) { return JSON.parse(Module.ccall('farm_dump', 'string', ['string'], [what])); },
    frameCpuMs: function () { return Module.ccall('farm_frame_cpu_ms', 'number', [], []); },
  };

  // A script named in the address (?script=URL) runs once the game is up.
  var scriptUrl = new URLSearchParams(location.search).get('script');
  if (scriptUrl) {
    readyPromise.then(function () { return fetch(scriptUrl); })
      .then(function (r) { return r.text(); })
      .then(function (text) { return window.farm.runScript(text); })
      .then(function (failure) { console.log(failure ? 'script failed: ' + failure : 'script passed'); });
  }
})();
