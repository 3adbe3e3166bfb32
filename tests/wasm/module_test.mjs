// The modules' own promises under node: running out of memory is an error
// and the module goes on; a thread count above 1 runs on the one thread
// there is, with the same bytes; a name beyond the job record is refused;
// a run reports its progress to JavaScript.
//
//     node --test tests/wasm/module_test.mjs   (KORVAL_WASM_WEB=BUILD-WASM/web)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const web = path.resolve(process.env.KORVAL_WASM_WEB ?? path.join(root, 'build-wasm/web'));
const { loadEngine, EngineArgumentError } = await import(pathToFileURL(path.join(web, 'korval-engine.mjs')).href);
const example = fs.readFileSync(path.join(root, 'examples/basement_footings.dat'));
const date = { year: 2026, month: 12, day: 13, hour: 14, minute: 5, second: 0 };

for (const flavour of ['scalar', 'simd']) {
  const create = createRequire(import.meta.url)(path.join(web, `korval-${flavour}.js`));
  const engine = await loadEngine(create, fs.readFileSync(path.join(web, `korval-${flavour}.wasm`)));
  const m = engine.m;

  test(`${flavour}: out of memory is an error, and the module goes on`, () => {
    const before = engine.run('a.dat', example, { date });
    const run = m._korval_run_new();
    const text = m._malloc(16);
    // 2 GB cannot be had in a 32-bit memory of at most 2 GB.
    assert.equal(m._korval_run_set_input_text(run, 0, text, 0x7ff00000), -3);
    m._free(text);
    m._korval_run_free(run);
    const after = engine.run('a.dat', example, { date });
    assert.equal(after.status, 0);
    assert.deepEqual(after.report, before.report);
  });

  test(`${flavour}: several threads asked for, one used, the same bytes`, () => {
    const one = engine.run('a.dat', example, { date, threads: 1 });
    for (const threads of [2, 0, 256]) {
      const many = engine.run('a.dat', example, { date, threads });
      assert.equal(many.status, 0);
      for (const output of ['report', 'plot', 'trace']) assert.deepEqual(many[output], one[output], `${threads} threads: ${output}`);
    }
  });

  test(`${flavour}: a run's progress rises to its points, with the same bytes`, () => {
    const plain = engine.run('a.dat', example, { date });
    const reports = [];
    const followed = engine.run('a.dat', example, { date, onProgress: (done, total) => reports.push([done, total]) });
    for (const output of ['report', 'plot', 'trace']) assert.deepEqual(followed[output], plain[output], output);
    const points = plain.problem.pointCount;
    assert.ok(points > 1 && reports.length === points, `${reports.length} reports of ${points} points`);
    reports.forEach(([done, total], i) => assert.deepEqual([done, total], [i + 1, points]));
    // Without a callback, nothing is reported to the last one.
    engine.run('a.dat', example, { date });
    assert.equal(reports.length, points);
  });

  test(`${flavour}: a name longer than a job record holds is refused`, () => {
    assert.throws(() => engine.run('x'.repeat(256), example, {}), EngineArgumentError);
    assert.equal(engine.run('x'.repeat(255), example, { date }).status, 0);
  });
}
