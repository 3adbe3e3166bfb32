// The engine in a Web Worker, so that the page stays responsive while it
// checks and runs; a run is cancelled by terminating its worker. A classic
// worker (not a module one), so that a page opened from file:// can start it
// from a Blob: the build puts the engine's code (korval-engine.mjs) before
// this in korval-worker.js.
//
// Messages in:  {type: 'init', flavour?, epoch?, glue?: {scalar, simd}, wasm?: {scalar, simd}}
//                   (glue: the text of the modules' JavaScript, wasm: their
//                   bytes; both given by a page opened from a file, else
//                   loaded from beside this script)
//               {type: 'check' | 'run', id, name, bytes, options}
// Messages out: {type: 'ready', flavour, version, milliseconds}
//               {type: 'progress', id, done, total} (during a run)
//               {type: 'checked' | 'ran', id, ...} or {type: 'failed', id, message}
/* global loadEngine, simdSupported */

const started = performance.now();
let enginePromise = null;

async function startEngine(init) {
  const flavour = init.flavour || (simdSupported() ? 'simd' : 'scalar');
  // A fixed date for reproducible reports, as SOURCE_DATE_EPOCH gives natively.
  const environment = init.epoch ? { SOURCE_DATE_EPOCH: String(init.epoch) } : {};
  let wasm = init.wasm?.[flavour];
  if (!wasm) {
    const response = await fetch(new URL(`korval-${flavour}.wasm`, self.location.href));
    if (!response.ok) throw new Error(`korval-${flavour}.wasm: HTTP ${response.status}`);
    wasm = await response.arrayBuffer();
  }
  // The module's JavaScript defines createKorval. A worker started from a
  // Blob by a page opened from a file may not load other Blobs' scripts:
  // it is given the text, and runs it in the global scope.
  if (init.glue?.[flavour]) (0, eval)(init.glue[flavour]);
  else importScripts(new URL(`korval-${flavour}.js`, self.location.href).href);
  const engine = await loadEngine(self.createKorval, new Uint8Array(wasm), environment);
  self.postMessage({ type: 'ready', flavour, version: engine.version, milliseconds: performance.now() - started });
  return engine;
}

self.onmessage = async ({ data }) => {
  if (data.type === 'init') {
    if (enginePromise) return;
    enginePromise = startEngine(data);
    enginePromise.catch((e) => self.postMessage({ type: 'failed', id: 0, message: `the engine could not be loaded: ${e.message}` }));
    return;
  }
  let engine;
  try {
    engine = await enginePromise;
  } catch {
    return;
  }
  try {
    if (data.type === 'check') {
      self.postMessage({ type: 'checked', id: data.id, findings: engine.check(data.name, data.bytes) });
    } else if (data.type === 'run') {
      // The points whose stresses are done, at most one message in 40 ms.
      let last = 0;
      const onProgress = (done, total) => {
        const now = performance.now();
        if (done < total && now - last < 40) return;
        last = now;
        self.postMessage({ type: 'progress', id: data.id, done, total });
      };
      const result = engine.run(data.name, data.bytes, { ...data.options, onProgress });
      const transfer = [result.report, result.plot, result.trace, result.json, result.html, result.pointsCsv, result.sublayersCsv]
        .filter((b) => b instanceof Uint8Array).map((b) => b.buffer);
      self.postMessage({ type: 'ran', id: data.id, result }, transfer);
    }
  } catch (e) {
    self.postMessage({ type: 'failed', id: data.id, message: e.message });
  }
};
