// The engine in a Web Worker, so that the page stays responsive while it
// checks and runs; a run is cancelled by terminating its worker.
//
// Messages in:  {type: 'check' | 'run', id, name, bytes, options}
// Messages out: {type: 'ready', flavour, version, milliseconds}
//               {type: 'checked' | 'ran', id, ...} or {type: 'failed', id, message}
import { loadEngine, simdSupported } from './korval-engine.mjs';

const started = performance.now();
const parameters = new URL(self.location.href).searchParams;
const flavour = parameters.get('module') || (simdSupported() ? 'simd' : 'scalar');
// A fixed date for reproducible reports, as SOURCE_DATE_EPOCH gives natively.
const environment = parameters.get('epoch') ? { SOURCE_DATE_EPOCH: parameters.get('epoch') } : {};

const enginePromise = (async () => {
  const [{ default: createKorval }, wasm] = await Promise.all([
    import(`./korval-${flavour}.mjs`),
    fetch(new URL(`./korval-${flavour}.wasm`, import.meta.url)).then((r) => {
      if (!r.ok) throw new Error(`korval-${flavour}.wasm: HTTP ${r.status}`);
      return r.arrayBuffer();
    }),
  ]);
  const engine = await loadEngine(createKorval, new Uint8Array(wasm), environment);
  self.postMessage({ type: 'ready', flavour, version: engine.version, milliseconds: performance.now() - started });
  return engine;
})();
enginePromise.catch((e) => self.postMessage({ type: 'failed', id: 0, message: `the engine could not be loaded: ${e.message}` }));

self.onmessage = async ({ data }) => {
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
      const result = engine.run(data.name, data.bytes, data.options);
      self.postMessage({ type: 'ran', id: data.id, flavour, result },
        [result.report.buffer, result.plot.buffer, result.trace.buffer]);
    }
  } catch (e) {
    self.postMessage({ type: 'failed', id: data.id, message: e.message });
  }
};
