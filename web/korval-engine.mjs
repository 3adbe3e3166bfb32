// The engine's C API (korval/api.h, korval/pictures.h) for JavaScript, over
// one WebAssembly module (korval-scalar or korval-simd). The same code serves
// the page's worker and the node runner: texts go in and come out as bytes,
// never through a file system, so that the outputs are the very bytes the
// native library writes (CR LF line ends, form feeds).

// The SIMD module where the machine validates 128-bit SIMD, else the scalar
// one: a tiny module whose one function uses a v128 constant.
const simdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0, 253, 12, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 11,
]);
export function simdSupported() {
  return typeof WebAssembly === 'object' && WebAssembly.validate(simdProbe);
}

export const STATUS_TEXT = {
  0: 'normal end',
  11: 'a curve declares more than 48 pairs',
  12: 'loaded areas failed the shape or level check',
  13: 'a curve holds a pressure of exactly 0.0',
  14: 'input error',
  15: 'output error',
};

const REPORT = 0, PLOT = 1, TRACE = 2, TO_MEMORY = 1;
const ERROR_NO_MEMORY = -3;
const SEVERITY = ['note', 'warning', 'error'];

// createModule: the factory exported by korval-*.mjs; wasmBinary: the
// module's bytes (given, so that no loader of the glue has to fetch a path).
export async function loadEngine(createModule, wasmBinary, environment = {}) {
  const module = await createModule({
    wasmBinary,
    preRun: [(m) => Object.assign(m.ENV ?? {}, environment)],
    print: () => {},
    printErr: () => {},
  });
  return new Engine(module);
}

export class Engine {
  constructor(module) {
    this.m = module;
    this.version = module.UTF8ToString(module._korval_version());
  }

  // Bytes into the module's memory; the caller frees the pointer.
  #bytes(data) {
    const pointer = this.m._malloc(Math.max(1, data.length));
    if (pointer === 0) throw new EngineMemoryError();
    this.m.HEAPU8.set(data, pointer);
    return pointer;
  }

  #string(text) {
    return this.#bytes(new TextEncoder().encode(text + '\0'));
  }

  #withStrings(texts, body) {
    const pointers = texts.map((t) => (t == null ? 0 : this.#string(t)));
    try {
      return body(...pointers);
    } finally {
      for (const p of pointers) if (p) this.m._free(p);
    }
  }

  #i32(address) {
    return this.m.HEAP32[address >> 2];
  }
  #f32(address) {
    return this.m.HEAPF32[address >> 2];
  }
  #text(address) {
    return this.m.UTF8ToString(this.#i32(address));
  }

  // A new handle with the input in memory under name, the outputs in memory
  // under the given names. Freed by the caller with #free.
  #newRun(name, input, outputs = {}) {
    const m = this.m;
    const run = m._korval_run_new();
    if (run === 0) throw new EngineMemoryError();
    try {
      const data = this.#bytes(input);
      try {
        const status = this.#withStrings([name], (n) => m._korval_run_set_input_text(run, n, data, input.length));
        if (status !== 0) throw new EngineArgumentError(`the input name ${name} is longer than 255 characters`);
      } finally {
        m._free(data);
      }
      for (const [which, key] of [[REPORT, 'report'], [PLOT, 'plot'], [TRACE, 'trace']]) {
        const status = this.#withStrings([outputs[key] ?? null], (n) => m._korval_run_set_output(run, which, n, TO_MEMORY));
        if (status !== 0) throw new EngineArgumentError(`the ${key} name ${outputs[key]} is longer than 255 characters`);
      }
    } catch (e) {
      m._korval_run_free(run);
      throw e;
    }
    return run;
  }

  // The findings of the checks, in the order of their lines: {file, line,
  // severity ('note', 'warning', 'error'), code, text}.
  check(name, input) {
    const m = this.m;
    const run = this.#newRun(name, input);
    try {
      const count = m._korval_run_check(run);
      if (count === ERROR_NO_MEMORY) throw new EngineMemoryError();
      if (count < 0) throw new Error(`korval_run_check: error ${count}`);
      const findings = [];
      const d = m._malloc(20);
      try {
        for (let i = 1; i <= count; ++i) {
          if (m._korval_run_diagnostic(run, i, d) !== 0) break;
          findings.push({
            file: this.#text(d),
            line: this.#i32(d + 4),
            severity: SEVERITY[this.#i32(d + 8)] ?? 'error',
            code: this.#text(d + 12),
            text: this.#text(d + 16),
          });
        }
      } finally {
        m._free(d);
      }
      return findings;
    } finally {
      m._korval_run_free(run);
    }
  }

  // A run as `korval run` makes it. options: names {report, plot, trace}
  // (the banner's), text {version, line1, line2}, userNumber, date
  // {year, month, day, hour, minute, second} (default: the clock), threads,
  // pictures (true: the plan view and the depth profiles of a normal end,
  // footed with pictureName and pictureDate), onProgress(done, total) (the
  // points whose stresses are computed, during the run), and files: the
  // names of the host's files to make as `korval run --json --html --csv`
  // makes them, {picture, profiles, json, html, pointsCsv, sublayersCsv}
  // (the JSON document lists them; json, html and the CSV files, when
  // named, come back as bytes in result.json, .html, .pointsCsv and
  // .sublayersCsv, on a normal end only but for the JSON document).
  run(name, input, options = {}) {
    const m = this.m;
    const run = this.#newRun(name, input, options.names);
    let results = 0;
    try {
      const text = options.text ?? {};
      [text.version, text.line1, text.line2].forEach((t, which) => {
        if (t != null) this.#withStrings([t], (p) => m._korval_run_set_text(run, which, p));
      });
      if (options.userNumber != null) m._korval_run_set_user_number(run, options.userNumber | 0);
      if (options.date) {
        const d = options.date;
        if (m._korval_run_set_date(run, d.year, d.month, d.day, d.hour, d.minute, d.second) !== 0)
          throw new EngineArgumentError('the date is out of range');
      }
      if (options.threads != null) m._korval_run_set_threads(run, options.threads);
      // The host's files need the findings of the checks, made before the run.
      if (options.files) {
        results = this.#withStrings([options.pictureName ?? name], (n) => m._korval_page_results_new(run, n));
        if (results === 0) throw new EngineMemoryError();
      }
      m.onProgress = options.onProgress ?? null;
      m._korval_page_follow_progress(run, options.onProgress ? 1 : 0);
      const started = performance.now();
      const status = m._korval_run_execute(run);
      const milliseconds = performance.now() - started;
      m.onProgress = null;
      if (status === ERROR_NO_MEMORY) throw new EngineMemoryError();
      if (status < 0) throw new Error(`korval_run_execute: error ${status}`);
      const result = {
        status,
        statusText: STATUS_TEXT[status] ?? `status ${status}`,
        milliseconds,
        report: this.#output(run, REPORT),
        plot: this.#output(run, PLOT),
        trace: this.#output(run, TRACE),
        errorText: m.UTF8ToString(m._korval_run_error_text(run)),
        problem: this.#problem(run),
        points: [],
        warnings: [],
      };
      if (status === 0) {
        result.points = this.#points(run, result.problem);
        result.warnings = this.#warnings(run);
        if (options.pictures) Object.assign(result, this.#pictures(run, options.pictureName, options.pictureDate));
      }
      if (results) Object.assign(result, this.#hostFiles(run, results, result, options));
      return result;
    } finally {
      m.onProgress = null;
      if (results) m._korval_page_results_free(results);
      m._korval_run_free(run);
    }
  }

  // The JSON document, the CSV files and the calculation report, in the
  // order korval run makes them; the document lists every file asked for,
  // with whether it was made.
  #hostFiles(run, results, result, options) {
    const m = this.m;
    const files = options.files;
    const date = options.pictureDate ?? '';
    const normal = result.status === 0;
    const out = { fileErrors: [] };
    // Engine files are written whatever the ending; after one that is not
    // normal they count as written when they hold something.
    const listed = [
      ['report', options.names?.report, normal || result.report.length > 0],
      ['plot', options.names?.plot, normal || result.plot.length > 0],
      ['trace', options.names?.trace, normal || result.trace.length > 0],
    ];
    if (options.pictures) {
      listed.push(['picture', files.picture ?? '', Boolean(result.planSvg)]);
      listed.push(['profiles', files.profiles ?? '', Boolean(result.profilesSvg)]);
      // The profiles' pages after the first: NAME.profiles-2.svg and on.
      (result.profilePages ?? []).slice(1).forEach((svg, k) =>
        listed.push(['profiles', profilePageName(files.profiles ?? '', k + 2), Boolean(svg)]));
    }
    if (normal && files.pointsCsv) {
      out.pointsCsv = this.#csv(run, 0, out.fileErrors);
      out.sublayersCsv = this.#csv(run, 1, out.fileErrors);
    }
    if (normal && files.html) {
      out.html = this.#buffer((b) => this.#withStrings([date], (d) => m._korval_page_results_html(results, run, d, b)));
      if (out.html == null) out.fileErrors.push(`${files.html}: the calculation report could not be made`);
    }
    if (files.json) listed.push(['json', files.json, true]);
    if (files.html) listed.push(['html', files.html, out.html != null]);
    if (files.pointsCsv) {
      listed.push(['points_csv', files.pointsCsv, out.pointsCsv != null]);
      listed.push(['sublayers_csv', files.sublayersCsv ?? '', out.sublayersCsv != null]);
    }
    for (const [kind, path, written] of listed)
      if (this.#withStrings([kind, path ?? ''], (k, p) => m._korval_page_results_add_file(results, k, p, written ? 1 : 0)) !== 0)
        throw new EngineMemoryError();
    if (files.json) {
      out.json = this.#withMessage(out.fileErrors, `${files.json}: the JSON document could not be made`, (b, e) =>
        this.#withStrings([date], (d) => m._korval_page_results_json(results, run, result.status, d, b, e)));
    }
    return out;
  }

  #csv(run, which, errors) {
    return this.#withMessage(errors, `${which === 0 ? 'points' : 'sublayers'}.csv could not be made`,
      (b, e) => this.m._korval_page_results_csv(run, which, b, e));
  }

  // The bytes a call gives in a buffer, or null and its message (else
  // otherwise) added to errors.
  #withMessage(errors, otherwise, call) {
    const m = this.m;
    let message = '';
    const bytes = this.#buffer((b) => {
      const e = m._malloc(8);
      try {
        m.HEAPU8.fill(0, e, e + 8);
        const status = call(b, e);
        message = this.#i32(e) ? m.UTF8ToString(this.#i32(e)) : '';
        return status;
      } finally {
        m._korval_buffer_free(e);
        m._free(e);
      }
    });
    if (bytes == null) errors.push(message || otherwise);
    return bytes;
  }

  // Bytes of a korval_buffer a call fills: null when the call failed.
  #buffer(call) {
    const m = this.m;
    const b = m._malloc(8);
    try {
      m.HEAPU8.fill(0, b, b + 8);
      const status = call(b);
      if (status === ERROR_NO_MEMORY) throw new EngineMemoryError();
      if (status !== 0) return null;
      const data = this.#i32(b);
      return data === 0 ? new Uint8Array(0) : m.HEAPU8.slice(data, data + (this.#i32(b + 4) >>> 0));
    } finally {
      m._korval_buffer_free(b);
      m._free(b);
    }
  }

  #output(run, which) {
    const m = this.m;
    const length = m._malloc(4);
    try {
      const data = m._korval_run_output(run, which, length);
      const n = this.#i32(length) >>> 0;
      return data === 0 ? new Uint8Array(0) : m.HEAPU8.slice(data, data + n);
    } finally {
      m._free(length);
    }
  }

  #problem(run) {
    const m = this.m;
    const p = m._malloc(208);
    try {
      if (m._korval_run_problem(run, p) !== 0) return null;
      return {
        title: [m.UTF8ToString(p).trimEnd(), m.UTF8ToString(p + 69).trimEnd()],
        unitSystem: this.#i32(p + 140),
        pointCount: this.#i32(p + 152),
      };
    } finally {
      m._free(p);
    }
  }

  #points(run, problem) {
    const m = this.m;
    const points = [];
    const p = m._malloc(40);
    try {
      for (let i = 1; i <= (problem?.pointCount ?? 0); ++i) {
        if (m._korval_run_point(run, i, p) !== 0) break;
        points.push({ number: this.#i32(p), x: this.#f32(p + 4), y: this.#f32(p + 8), settlement: this.#f32(p + 20) });
      }
    } finally {
      m._free(p);
    }
    return points;
  }

  #warnings(run) {
    const m = this.m;
    const count = m._korval_run_warning_count(run);
    const warnings = [];
    const w = m._malloc(24);
    try {
      for (let i = 1; i <= count; ++i) {
        if (m._korval_run_warning(run, i, w) !== 0) break;
        warnings.push({
          point: this.#i32(w),
          sublayer: this.#i32(w + 4),
          curve: this.#i32(w + 8),
          finalPressure: this.#f32(w + 12),
          curvePressure: this.#f32(w + 16),
          above: this.#i32(w + 20) === 1,
        });
      }
    } finally {
      m._free(w);
    }
    return warnings;
  }

  // Both pictures of a run, as SVG text, footed as `korval run` foots them.
  #pictures(run, inputName, date) {
    const m = this.m;
    return this.#withStrings([inputName ?? null, date ?? null], (namePointer, datePointer) => {
      const options = m._malloc(24);
      const drawing = m._malloc(36);
      try {
        m.HEAPU8.fill(0, options, options + 24);
        m.HEAPU8.fill(0, drawing, drawing + 36);
        m.HEAP32[(options + 8) >> 2] = namePointer;
        m.HEAP32[(options + 12) >> 2] = datePointer;
        const pageCount = m._malloc(4);
        const decode = (at) => {
          const data = this.#i32(at);
          return data === 0 ? '' : new TextDecoder().decode(m.HEAPU8.subarray(data, data + (this.#i32(at + 4) >>> 0)));
        };
        const failed = (status) => {
          if (status === ERROR_NO_MEMORY) throw new EngineMemoryError();
          return { pictureError: decode(drawing + 16) || `the pictures could not be drawn (error ${status})` };
        };
        try {
          // Both pictures with the profiles' first page, then the profiles'
          // other pages (six points a page), as korval run writes them.
          m.HEAP32[pageCount >> 2] = 1;
          let status = m._korval_draw_run_page(run, 3, 1, options, drawing, pageCount);
          if (status !== 0) return failed(status);
          const pictures = { planSvg: decode(drawing), profilesSvg: decode(drawing + 8) };
          pictures.profilePages = [pictures.profilesSvg];
          const pages = this.#i32(pageCount);
          for (let page = 2; page <= pages; ++page) {
            m._korval_drawing_free(drawing);
            status = m._korval_draw_run_page(run, 2, page, options, drawing, pageCount);
            if (status !== 0) return failed(status);
            pictures.profilePages.push(decode(drawing + 8));
          }
          return pictures;
        } finally {
          m._free(pageCount);
        }
      } finally {
        m._korval_drawing_free(drawing);
        m._free(options);
        m._free(drawing);
      }
    });
  }
}

// The name of the depth profiles' page (2 and on) beside their first page's
// NAME.profiles.svg: NAME.profiles-PAGE.svg, as korval run names it.
export function profilePageName(first, page) {
  return first.replace(/\.profiles\.svg$/, '') + `.profiles-${page}.svg`;
}

export class EngineMemoryError extends Error {
  constructor() {
    super('the engine ran out of memory');
    this.name = 'EngineMemoryError';
  }
}

export class EngineArgumentError extends Error {
  constructor(message) {
    super(message);
    this.name = 'EngineArgumentError';
  }
}
