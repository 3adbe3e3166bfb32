#!/usr/bin/env node
// The WebAssembly engine under node, as `korval run INPUT -o DIR` runs the
// native one:
//
//     node korval-node.mjs [--scalar | --simd] [--results] INPUT DIR
//     node korval-node.mjs [--scalar | --simd] [--results] --batch LIST
//
// writes DIR/INPUT.rpt (report), .plt (plot data) and .trc (trace) with the
// bytes the engine gives, and on a normal end the plan view DIR/INPUT.svg and
// the depth profiles DIR/INPUT.profiles.svg. With --results also, as
// `korval run INPUT -o DIR --json DIR/INPUT.json --html DIR/INPUT.html
// --csv DIR` writes them, the JSON document, and on a normal end the
// calculation report and DIR/points.csv and DIR/sublayers.csv, all made by
// the command line's own writers inside the module. The exit code is the run's
// status (0, 11-15); 2 for a wrong command line or an input that is one of
// its own outputs. The module is the SIMD one where node validates SIMD,
// unless --scalar or --simd (or KORVAL_WASM=scalar|simd) says which.
// SOURCE_DATE_EPOCH, when set, gives the report's date in UTC, as natively.
// With --batch, LIST holds one "INPUT<tab>DIR" a line, all run by one
// module; each line's exit status is printed as "STATUS<tab>INPUT".
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { loadEngine, profilePageName, simdSupported, STATUS_TEXT } from './korval-engine.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const STATUS_INPUT_ERROR = 14;
const STATUS_OUTPUT_ERROR = 15;

function usage(message) {
  process.stderr.write(`korval-node: ${message}\nusage: node korval-node.mjs [--scalar | --simd] [--results] INPUT DIR\n`);
  process.exit(2);
}

// The date the pictures are footed with: SOURCE_DATE_EPOCH in UTC when set,
// else the local time now, as `korval run` writes it.
function runDate() {
  const epoch = process.env.SOURCE_DATE_EPOCH;
  const two = (n) => String(n).padStart(2, '0');
  if (epoch && /^[0-9]+$/.test(epoch)) {
    const d = new Date(Number(epoch) * 1000);
    return `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ` +
      `${two(d.getUTCHours())}:${two(d.getUTCMinutes())} UTC`;
  }
  const d = new Date();
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

function sameFile(a, b) {
  try {
    const sa = fs.statSync(a), sb = fs.statSync(b);
    return sa.dev === sb.dev && sa.ino === sb.ino;
  } catch {
    return false;
  }
}

async function main(argv) {
  let flavour = process.env.KORVAL_WASM || (simdSupported() ? 'simd' : 'scalar');
  let batch = null;
  let results = false;
  const args = [];
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--scalar' || a === '--simd') flavour = a.slice(2);
    else if (a === '--batch' && i + 1 < argv.length) batch = argv[++i];
    else if (a === '--results') results = true;
    else if (a.startsWith('--')) usage(`unknown option ${a}`);
    else args.push(a);
  }
  if (batch == null && args.length !== 2) usage('expected an input data file and an output directory');
  if (batch != null && args.length !== 0) usage('--batch takes its inputs from its list alone');
  if (flavour !== 'scalar' && flavour !== 'simd') usage(`KORVAL_WASM must be scalar or simd, not ${flavour}`);

  const createKorval = createRequire(import.meta.url)(path.join(here, `korval-${flavour}.js`));
  const environment = {};
  if (process.env.SOURCE_DATE_EPOCH != null) environment.SOURCE_DATE_EPOCH = process.env.SOURCE_DATE_EPOCH;
  if (process.env.KORVAL_KERNELS != null) environment.KORVAL_KERNELS = process.env.KORVAL_KERNELS;
  const engine = await loadEngine(createKorval, fs.readFileSync(path.join(here, `korval-${flavour}.wasm`)), environment);
  if (batch == null) return runOne(engine, flavour, args[0], args[1], true, results);

  let lines;
  try {
    lines = fs.readFileSync(batch, 'utf8').split('\n').filter((l) => l !== '');
  } catch (e) {
    usage(`cannot read the list ${batch}: ${e.message}`);
  }
  for (const [n, line] of lines.entries()) {
    const fields = line.split('\t');
    if (fields.length !== 2) usage(`${batch}:${n + 1}: expected INPUT<tab>DIR`);
    const status = await runOne(engine, flavour, fields[0], fields[1], false, results);
    process.stdout.write(`${status}\t${fields[0]}\n`);
  }
  return 0;
}

async function runOne(engine, flavour, inputArg, dirArg, verbose, results) {
  const input = path.resolve(inputArg);
  let stat;
  try {
    stat = fs.statSync(input);
  } catch {
    process.stderr.write(`korval: input data file "${inputArg}" not found\n`);
    return STATUS_INPUT_ERROR;
  }
  if (!stat.isFile()) {
    process.stderr.write(`korval: input data file "${inputArg}" is not a regular file (a FIFO, a device or a directory)\n`);
    return STATUS_INPUT_ERROR;
  }
  const dir = path.resolve(dirArg);
  const stem = path.parse(input).name;
  const names = {
    report: path.join(dir, `${stem}.rpt`),
    plot: path.join(dir, `${stem}.plt`),
    trace: path.join(dir, `${stem}.trc`),
  };
  const pictures = { plan: path.join(dir, `${stem}.svg`), profiles: path.join(dir, `${stem}.profiles.svg`) };
  const files = results ? {
    picture: pictures.plan,
    profiles: pictures.profiles,
    json: path.join(dir, `${stem}.json`),
    html: path.join(dir, `${stem}.html`),
    pointsCsv: path.join(dir, 'points.csv'),
    sublayersCsv: path.join(dir, 'sublayers.csv'),
  } : null;
  for (const [kind, file] of Object.entries({ ...names, ...pictures, ...(files ?? {}) }))
    if (sameFile(input, file)) {
      process.stderr.write(`korval: the input "${inputArg}" is also this run's ${kind} file ${file}; give another DIR\n`);
      return 2;
    }
  try {
    fs.mkdirSync(dir, { recursive: true });
  } catch (e) {
    process.stderr.write(`korval: cannot create the output directory ${dir}: ${e.message}\n`);
    return STATUS_OUTPUT_ERROR;
  }

  let result;
  try {
    result = engine.run(input, fs.readFileSync(input), {
      names,
      text: { version: engine.version },
      pictures: true,
      pictureName: inputArg,
      pictureDate: runDate(),
      files,
    });
  } catch (e) {
    process.stderr.write(`korval: the run could not be made (${e.message})\n`);
    return STATUS_OUTPUT_ERROR;
  }

  // Outputs of an earlier run never stay beside this run's: what the run
  // wrote nothing to is removed, unless the run ended normally (then an
  // empty output is the engine's answer and is kept, as natively).
  const write = (file, bytes, keepEmpty) => {
    if (bytes.length > 0 || keepEmpty) fs.writeFileSync(file, bytes);
    else fs.rmSync(file, { force: true });
  };
  let exitStatus = result.status;
  try {
    write(names.report, result.report, result.status === 0);
    write(names.plot, result.plot, result.status === 0);
    write(names.trace, result.trace, result.status === 0);
    write(pictures.plan, Buffer.from(result.planSvg ?? ''), false);
    write(pictures.profiles, Buffer.from(result.profilesSvg ?? ''), false);
    (result.profilePages ?? []).slice(1).forEach((svg, k) =>
      write(profilePageName(pictures.profiles, k + 2), Buffer.from(svg), false));
    if (files) {
      write(files.html, result.html ?? new Uint8Array(0), false);
      write(files.pointsCsv, result.pointsCsv ?? new Uint8Array(0), false);
      write(files.sublayersCsv, result.sublayersCsv ?? new Uint8Array(0), false);
      if (result.json) write(files.json, result.json, true);
      for (const message of result.fileErrors) process.stderr.write(`korval: ${message}\n`);
      // As natively: the engine's status, else 15 when a file was not made.
      if (result.fileErrors.length > 0 && exitStatus === 0) exitStatus = STATUS_OUTPUT_ERROR;
    }
  } catch (e) {
    process.stderr.write(`korval: ${e.message}\n`);
    exitStatus = STATUS_OUTPUT_ERROR;
  }
  if (result.status === STATUS_INPUT_ERROR || result.status === STATUS_OUTPUT_ERROR)
    process.stderr.write(`korval: ${result.errorText}\n`);
  if (result.pictureError) process.stderr.write(`korval: ${result.pictureError}\n`);
  if (verbose)
    process.stdout.write(`Status:      ${STATUS_TEXT[result.status] ?? result.status} (${flavour} module, ` +
    `${result.milliseconds.toFixed(1)} ms)\n`);
  return exitStatus;
}

main(process.argv.slice(2)).then(
  (status) => process.exit(status),
  (e) => {
    process.stderr.write(`korval: ${e.message}\n`);
    process.exit(STATUS_OUTPUT_ERROR);
  },
);
