// The page: an input in a plain editor whose gutter marks the checks'
// findings as one types, a run in a worker of its own (cancelled by
// terminating it) with the points done as its progress, and the run's
// report, pictures, totals and files. The report and the downloads keep the
// engine's bytes (CR LF, form feeds).
//
// A classic script, as is the worker: a page opened from file:// gets no
// module script, module worker or fetch. Served, the worker is
// korval-worker.js and fetches its module; opened from a file, the worker
// starts from a Blob of the text korval-offline.js holds, with the modules
// and the examples that script carries.
'use strict';

const $ = (id) => document.getElementById(id);
const editor = $('editor'), gutter = $('gutter');
const LINE_HEIGHT = 18;
// Larger inputs are refused before they reach the engine: a full-capacity
// problem is well under a megabyte.
const MAX_INPUT_BYTES = 8 * 1024 * 1024;
const parameters = new URL(location.href).searchParams;
const fromFile = location.protocol === 'file:';

const state = {
  name: 'untitled.dat',
  bytes: new Uint8Array(0), // the file as opened, run as it is while the text is unchanged
  text: '',                 // its text as the editor shows it (line ends as LF)
  crlf: true,               // the file's line ends, kept for edited text
  latin1: false,            // decoded byte for byte (not UTF-8): edited text is encoded the same way
  version: '',
  findings: [],
  runWorker: null,
  checkSerial: 0,
  urls: [],
};

// Bytes to text one byte one character, and back: the report may hold any
// byte of the input, and its text must give the file's bytes again.
function bytesToLatin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return text;
}
function latin1ToBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

function setStatus(text, kind = '') {
  $('status').textContent = text;
  $('status').className = kind;
}

// ------------------------------------------------------------------ input

function accept(name, bytes) {
  if (bytes.length > MAX_INPUT_BYTES) {
    setStatus(`${name}: ${bytes.length} bytes is more than this page takes (${MAX_INPUT_BYTES}); not opened`, 'error');
    return false;
  }
  // Text has no NUL and no control characters but tab, line ends and form feed.
  const bad = bytes.findIndex((b) => b === 0 || (b < 32 && b !== 9 && b !== 10 && b !== 13 && b !== 12));
  if (bad >= 0) {
    const line = bytes.subarray(0, bad).filter((b) => b === 10).length + 1;
    setStatus(`${name}, line ${line}: a control byte (${bytes[bad]}) where text was expected; not a text file, not opened`, 'error');
    return false;
  }
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    state.latin1 = false;
  } catch {
    text = bytesToLatin1(bytes);
    state.latin1 = true;
  }
  state.name = name;
  state.bytes = bytes;
  // The examples' list shows the input only when it is one of them.
  $('examples').value = [...$('examples').options].some((o) => o.value === name) ? name : '';
  state.crlf = text.includes('\r\n') || !text.includes('\n');
  state.text = text.replace(/\r\n/g, '\n');
  editor.value = state.text;
  $('filename').textContent = name;
  setStatus(`${name}: ${bytes.length} bytes`);
  layoutEditor();
  scheduleCheck(0);
  $('run').disabled = !state.version;
  return true;
}

// The editor's bytes: the file's own while unchanged, else the text with the
// file's line ends and encoding.
function editorBytes() {
  if (editor.value === state.text) return state.bytes;
  const text = state.crlf ? editor.value.replace(/\n/g, '\r\n') : editor.value;
  return state.latin1 ? latin1ToBytes(text) : new TextEncoder().encode(text);
}

function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function openExample(name) {
  if (fromFile) return accept(name, base64Bytes(self.korvalOffline.examples[name]));
  const response = await fetch(`examples/${encodeURIComponent(name)}`);
  if (!response.ok) return setStatus(`examples/${name}: HTTP ${response.status}`, 'error');
  accept(name, new Uint8Array(await response.arrayBuffer()));
}

async function loadExamples() {
  try {
    const names = fromFile ? Object.keys(self.korvalOffline.examples) : await (await fetch('examples/index.json')).json();
    for (const name of names) $('examples').append(new Option(name, name));
  } catch {
    $('examples').disabled = true;
  }
}

// ----------------------------------------------------------- editor, gutter

function layoutEditor() {
  const lines = editor.value.split('\n').length;
  editor.style.height = `${lines * LINE_HEIGHT + 8}px`;
  const byLine = new Map();
  const rank = { note: 0, warning: 1, error: 2 };
  for (const f of state.findings) {
    const line = f.line > 0 ? f.line : lines;
    if (!byLine.has(line) || rank[f.severity] > rank[byLine.get(line).severity]) byLine.set(line, f);
  }
  const rows = [];
  for (let i = 1; i <= lines; ++i) {
    const f = byLine.get(i);
    const row = document.createElement('div');
    row.textContent = i;
    row.dataset.line = i;
    if (f) {
      row.className = f.severity;
      row.title = state.findings.filter((g) => (g.line > 0 ? g.line : lines) === i).map((g) => `${g.severity}: ${g.text}`).join('\n');
    }
    rows.push(row);
  }
  gutter.replaceChildren(...rows);
}

function showFindings(findings) {
  state.findings = findings;
  layoutEditor();
  const items = findings.map((f) => {
    const li = document.createElement('li');
    li.className = f.severity;
    li.dataset.line = f.line;
    li.dataset.severity = f.severity;
    li.dataset.code = f.code;
    const severity = document.createElement('span');
    severity.className = 'severity';
    severity.textContent = f.severity;
    li.append(severity, `${f.line > 0 ? `line ${f.line}` : 'end of file'}: ${f.text} [${f.code}]`);
    li.addEventListener('click', () => goToLine(f.line));
    return li;
  });
  $('findings').replaceChildren(...items);
}

function goToLine(line) {
  const lines = editor.value.split('\n');
  const n = line > 0 ? Math.min(line, lines.length) : lines.length;
  const start = lines.slice(0, n - 1).reduce((sum, l) => sum + l.length + 1, 0);
  editor.focus();
  editor.setSelectionRange(start, start + lines[n - 1].length);
  $('drop').scrollTop = (n - 3) * LINE_HEIGHT;
}

// --------------------------------------------------------------- workers

// The checks run in a worker that stays; each run gets one of its own.
let checkWorker = null;
let checkTimer = 0;
let pendingCheck = false;
let checkBusy = false;

// Served, the worker script by its URL; from a file, from a Blob of its
// text, given the modules' JavaScript and bytes.
let offlineInit = null;
function newWorker() {
  const init = { type: 'init', flavour: parameters.get('module'), epoch: parameters.get('epoch') };
  if (!fromFile) {
    const worker = new Worker('korval-worker.js');
    worker.postMessage(init);
    return worker;
  }
  const offline = self.korvalOffline;
  if (!offlineInit) {
    offlineInit = {
      worker: URL.createObjectURL(new Blob([offline.worker], { type: 'text/javascript' })),
      glue: offline.glue,
      wasm: { scalar: base64Bytes(offline.wasm.scalar), simd: base64Bytes(offline.wasm.simd) },
    };
  }
  const worker = new Worker(offlineInit.worker);
  // Copies of the bytes: each worker gets its own.
  worker.postMessage({ ...init, glue: offlineInit.glue, wasm: { scalar: offlineInit.wasm.scalar.slice(), simd: offlineInit.wasm.simd.slice() } });
  return worker;
}

function startCheckWorker() {
  checkWorker = newWorker();
  checkWorker.onmessage = ({ data }) => {
    if (data.type === 'ready') {
      state.version = data.version;
      $('engine').textContent = `engine ${data.version}, ${data.flavour} module`;
      $('run').disabled = false;
      document.body.dataset.ready = String(Math.round(performance.now()));
      if (pendingCheck) runCheck();
    } else if (data.type === 'checked') {
      checkBusy = false;
      if (data.id === state.checkSerial) {
        showFindings(data.findings);
        document.body.dataset.checked = String(data.id);
      }
      if (pendingCheck) runCheck();
    } else if (data.type === 'failed') {
      checkBusy = false;
      setStatus(data.message, 'error');
    }
  };
}

function scheduleCheck(delay = 150) {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => {
    pendingCheck = true;
    if (state.version && !checkBusy) runCheck();
  }, delay);
}

function runCheck() {
  pendingCheck = false;
  checkBusy = true;
  state.checkSerial += 1;
  checkWorker.postMessage({ type: 'check', id: state.checkSerial, name: state.name, bytes: editorBytes() });
}

function stemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function pictureDate() {
  const epoch = parameters.get('epoch');
  const two = (n) => String(n).padStart(2, '0');
  if (epoch && /^[0-9]+$/.test(epoch)) {
    const d = new Date(Number(epoch) * 1000);
    return `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())} UTC`;
  }
  const d = new Date();
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}


function run() {
  const stem = stemOf(state.name);
  const bytes = editorBytes();
  const worker = newWorker();
  state.runWorker = worker;
  document.body.dataset.state = 'running';
  delete document.body.dataset.progress;
  setStatus('');
  $('run').disabled = true;
  $('cancel').disabled = false;
  showProgress(null);
  worker.onmessage = ({ data }) => {
    if (data.type === 'ready') {
      worker.postMessage({
        type: 'run', id: 1, name: state.name, bytes,
        options: {
          names: { report: `${stem}.rpt`, plot: `${stem}.plt`, trace: `${stem}.trc` },
          text: { version: data.version },
          pictures: true,
          pictureName: state.name,
          pictureDate: pictureDate(),
          files: {
            picture: `${stem}.svg`, profiles: `${stem}.profiles.svg`, json: `${stem}.json`, html: `${stem}.html`,
            pointsCsv: 'points.csv', sublayersCsv: 'sublayers.csv',
          },
        },
      });
    } else if (data.type === 'progress') {
      showProgress(data);
    } else if (data.type === 'ran') {
      finishRun('done');
      showResult(stem, data.result);
    } else if (data.type === 'failed') {
      finishRun('failed');
      setStatus(`The run could not be made: ${data.message}`, 'error');
    }
  };
  worker.onerror = (e) => {
    finishRun('failed');
    setStatus(`The engine stopped: ${e.message}`, 'error');
  };
}

// The points whose stresses are computed, of all; before the first report,
// that the run has started.
function showProgress(report) {
  const progress = $('progress');
  progress.hidden = false;
  if (!report) {
    progress.value = 0;
    progress.removeAttribute('value');
    $('progress-text').textContent = 'starting the run…';
    return;
  }
  progress.max = report.total;
  progress.value = report.done;
  $('progress-text').textContent = `stresses at ${report.done} of ${report.total} points`;
  document.body.dataset.progress = `${report.done}/${report.total}`;
}

function finishRun(how) {
  state.runWorker?.terminate();
  state.runWorker = null;
  $('progress').hidden = true;
  $('progress-text').textContent = '';
  $('run').disabled = false;
  $('cancel').disabled = true;
  document.body.dataset.state = how;
}

function cancel() {
  if (!state.runWorker) return;
  finishRun('cancelled');
  setStatus('The run was cancelled.');
}

// ---------------------------------------------------------------- results

function showResult(stem, result) {
  for (const url of state.urls) URL.revokeObjectURL(url);
  state.urls = [];
  document.body.dataset.milliseconds = result.milliseconds.toFixed(1);
  setStatus(`Status ${result.status}: ${result.statusText}${result.errorText ? ` — ${result.errorText}` : ''} ` +
    `(${result.milliseconds.toFixed(0)} ms)`, result.status === 0 ? 'ok' : 'error');

  // The report page by page; each page's text keeps its form feed, so that
  // the whole text is the file's.
  const text = bytesToLatin1(result.report);
  const pages = text.split(/(?=\f)/);
  const report = $('report');
  report.replaceChildren(...pages.map((page, i) => {
    const wrap = document.createElement('div');
    const number = document.createElement('p');
    number.className = 'page-number';
    number.textContent = `page ${i + 1} of ${pages.length}`;
    number.setAttribute('aria-hidden', 'true');
    const body = document.createElement('div');
    body.className = 'page';
    body.textContent = page;
    wrap.append(number, body);
    return wrap;
  }));
  if (text === '') report.innerHTML = '<p class="empty">The run wrote no report.</p>';
  $('report').dataset.pages = String(pages.length);

  const picture = (id, svg, what) => {
    if (!svg) {
      $(id).innerHTML = `<p class="empty">No ${what}: the run did not end normally.</p>`;
      return;
    }
    const pages = Array.isArray(svg) ? svg : [svg];
    $(id).replaceChildren(...pages.map((page, k) => {
      const img = new Image();
      img.alt = pages.length > 1 ? `${what}, page ${k + 1} of ${pages.length}` : what;
      img.src = blobUrl(page, 'image/svg+xml');
      return img;
    }));
  };
  picture('plan', result.planSvg, 'plan view');
  picture('profiles', result.profilesSvg ? (result.profilePages ?? [result.profilesSvg]) : '', 'depth profiles');
  if (result.pictureError) {
    const message = document.createElement('p');
    message.className = 'message';
    message.textContent = result.pictureError;
    $('plan').append(message);
  }

  showTotals(result);

  const files = [
    [`${stem}.rpt`, result.report, 'report', 'text/plain'],
    [`${stem}.plt`, result.plot, 'plot data', 'text/plain'],
    [`${stem}.trc`, result.trace, 'trace', 'text/plain'],
    [`${stem}.svg`, result.planSvg, 'plan view', 'image/svg+xml'],
    [`${stem}.profiles.svg`, result.profilesSvg, 'depth profiles', 'image/svg+xml'],
    ...(result.profilePages ?? []).slice(1).map((svg, k) =>
      [`${stem}.profiles-${k + 2}.svg`, svg, `depth profiles, page ${k + 2}`, 'image/svg+xml']),
    [`${stem}.html`, result.html, 'calculation report', 'text/html'],
    [`${stem}.json`, result.json, 'results as JSON', 'application/json'],
    ['points.csv', result.pointsCsv, 'points as CSV', 'text/csv'],
    ['sublayers.csv', result.sublayersCsv, 'sublayers as CSV', 'text/csv'],
  ];
  for (const message of result.fileErrors ?? []) {
    const p = document.createElement('p');
    p.className = 'message';
    p.textContent = message;
    $('totals').append(p);
  }
  $('downloads').replaceChildren(...files.filter(([, data]) => data && data.length > 0).map(([name, data, what, type]) => {
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = blobUrl(data, type);
    a.download = name;
    a.textContent = name;
    a.dataset.kind = what;
    li.append(a, ` — ${what}, ${typeof data === 'string' ? new TextEncoder().encode(data).length : data.length} bytes`);
    return li;
  }));
}

function blobUrl(data, type) {
  const url = URL.createObjectURL(new Blob([data], { type }));
  state.urls.push(url);
  return url;
}

function showTotals(result) {
  const totals = $('totals');
  totals.replaceChildren();
  if (result.status !== 0) {
    const p = document.createElement('p');
    p.className = 'message';
    p.textContent = result.errorText || `The run ended with status ${result.status}: ${result.statusText}.`;
    totals.append(p);
    return;
  }
  const si = result.problem?.unitSystem === 2;
  const [length, settlement, pressure] = si ? ['m', 'mm', 'KPA'] : ['ft', 'in', 'KSF'];
  const table = document.createElement('table');
  table.id = 'totals-table';
  table.innerHTML = `<thead><tr><th>Point</th><th>X (${length})</th><th>Y (${length})</th><th>Settlement (${settlement})</th></tr></thead>`;
  const body = table.createTBody();
  for (const p of result.points) {
    const row = body.insertRow();
    for (const value of [p.number, p.x.toFixed(3), p.y.toFixed(3), Number.isFinite(p.settlement) ? p.settlement.toFixed(3) : '(not a number)'])
      row.insertCell().textContent = value;
  }
  totals.append(table);
  const heading = document.createElement('h3');
  heading.textContent = result.warnings.length === 0 ? 'No final pressure lies outside its curve.'
    : `${result.warnings.length} final pressure${result.warnings.length === 1 ? ' lies' : 's lie'} outside the range of a curve`;
  totals.append(heading);
  if (result.warnings.length > 0) {
    const list = document.createElement('ul');
    for (const w of result.warnings) {
      const li = document.createElement('li');
      li.textContent = `point ${w.point}, sublayer ${w.sublayer}: final pressure ${w.finalPressure.toFixed(3)} ${pressure} ` +
        `${w.above ? 'above' : 'below'} curve ${w.curve}'s range (${w.above ? 'up to' : 'from'} ${w.curvePressure.toFixed(3)} ${pressure})`;
      list.append(li);
    }
    totals.append(list);
  }
}

// ------------------------------------------------------------------ wiring

for (const tab of document.querySelectorAll('[role=tab]'))
  tab.addEventListener('click', () => {
    for (const t of document.querySelectorAll('[role=tab]')) {
      t.setAttribute('aria-selected', String(t === tab));
      $(`tab-${t.dataset.tab}`).hidden = t !== tab;
    }
  });
editor.addEventListener('input', () => {
  layoutEditor();
  scheduleCheck();
});
$('file').addEventListener('change', async () => {
  const file = $('file').files[0];
  if (file) accept(file.name, new Uint8Array(await file.arrayBuffer()));
  $('file').value = '';
});
$('examples').addEventListener('change', () => {
  if ($('examples').value) openExample($('examples').value);
});
$('run').addEventListener('click', run);
$('cancel').addEventListener('click', cancel);
const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('dragging');
});
drop.addEventListener('dragleave', () => drop.classList.remove('dragging'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('dragging');
  const file = e.dataTransfer.files[0];
  if (file) accept(file.name, new Uint8Array(await file.arrayBuffer()));
});

layoutEditor();
if (fromFile) {
  // Opened from a file: the engine and the examples come in a script of
  // their own, which only such a page loads.
  const script = document.createElement('script');
  script.src = 'korval-offline.js';
  script.onload = () => {
    startCheckWorker();
    loadExamples();
  };
  script.onerror = () => {
    $('engine').textContent = 'engine not loaded';
    setStatus('korval-offline.js could not be loaded from beside this page: build the page again, or serve its ' +
      'folder (python3 -m http.server) and open it from there.', 'error');
  };
  document.head.append(script);
} else {
  startCheckWorker();
  loadExamples();
}
