// Opening a magazine from the reader's own disk: a picked folder, dropped
// folders and files, and .zip archives (picked or dropped).
'use strict';

function folioLocalFiles({ notice, screen, opening, offline }) {
  const { maxFiles: MAX_FILES, maxBytes: MAX_MAGAZINE_BYTES } = folioManifest.MANIFEST_RULES;
  const MEGABYTES = MAX_MAGAZINE_BYTES / (1 << 20);
  const { plainText, shown } = folioManifest;
  const { Refusal, CANCELLED, ask, step, refusal, pathRefusal, openEntries } = opening;
  const { stage } = screen;

  // The name of what a list of picked or dropped files came from: their
  // one top folder, or the one file.
  function sourceName(list) {
    const tops = new Set(list.map(({ path }) => path.split('/')[0]));
    return tops.size === 1 ? [...tops][0] : 'what was dropped';
  }

  const tooManyFiles = (what) => new Refusal(`${what} holds more than ${MAX_FILES} files: a magazine has far fewer.`);
  const tooManyBytes = (what) => new Refusal(`${what} is more than ${MEGABYTES} MB of files: a magazine is far smaller.`);

  // Reads picked or dropped files ([{path, file}]) and opens them.
  async function openFiles(r, list) {
    const name = sourceName(list);
    if (list.length > MAX_FILES) throw tooManyFiles(shown(name));
    if (list.reduce((sum, { file }) => sum + file.size, 0) > MAX_MAGAZINE_BYTES) throw tooManyBytes(shown(name));
    for (const { path } of list) {
      const refused = pathRefusal(path, shown(name));
      if (refused) throw refused;
    }
    const entries = [];
    for (const { path, file } of list) {
      try {
        entries.push([path, new Uint8Array(await step(r, file.arrayBuffer()))]);
      } catch (error) {
        throw refusal(error, `The file ${plainText(path)} cannot be read.`);
      }
    }
    await openEntries(r, entries, name);
  }

  async function openZip(r, file) {
    const archive = `The archive ${plainText(file.name)}`;
    if (file.size > MAX_MAGAZINE_BYTES)
      throw new Refusal(`${archive} is more than ${MEGABYTES} MB: a magazine is far smaller.`);
    notice.showNotice(`Unpacking ${plainText(file.name)}…`);
    let entries;
    try {
      const bytes = new Uint8Array(await step(r, file.arrayBuffer()));
      entries = await step(r, folioUnzip(bytes, { signal: r.controller.signal, turnMs: opening.TURN_MS,
                                                 checkPath: (path) => pathRefusal(path, archive) }));
    } catch (error) {
      if (error === CANCELLED || error instanceof Refusal) throw error;
      if (error.message === 'too large')
        throw new Refusal(`${archive} unpacks to more than ${MEGABYTES} MB: it is not a magazine.`);
      if (error.message === 'too many')
        throw new Refusal(`${archive} holds more than ${MAX_FILES} files: it is not a magazine.`);
      if (error.message === 'empty') throw new Refusal(`${archive} is empty, or it is not a zip archive.`);
      if (error.message === 'not loaded')
        throw new Refusal(`${archive} cannot be unpacked: the page's unzip library (fflate.js) did not load.`);
      throw new Refusal(`${archive} is damaged: it cannot be unpacked.`);
    }
    await openEntries(r, entries, file.name);
  }

  function isZip(file) { return /\.zip$/i.test(file.name); }
  offline.onLaunch((file) => ask((r) => openZip(r, file)));

  document.getElementById('folder').addEventListener('change', (event) => {
    const list = [...event.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
    event.target.value = '';
    if (list.length > 0) ask((r) => openFiles(r, list));
  });
  document.getElementById('zip').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) ask((r) => openZip(r, file));
  });

  // A dropped folder is read through the entries API, recursively.
  function readEntry(entry, path, out) {
    if (entry.isFile) {
      return new Promise((resolve, reject) => entry.file((file) => {
        out.push({ path: path + entry.name, file });
        resolve();
      }, reject));
    }
    if (!entry.isDirectory) return Promise.resolve();
    const reader = entry.createReader();
    return new Promise((resolve, reject) => {
      const batch = () => reader.readEntries(async (children) => {
        if (children.length === 0) { resolve(); return; }
        if (out.length + children.length > MAX_FILES) { reject(tooManyFiles(shown(entry.name))); return; }
        try {
          for (const child of children) await readEntry(child, `${path}${entry.name}/`, out);
        } catch (error) {
          reject(error);
          return;
        }
        batch();
      }, reject);
      batch();
    });
  }

  async function openDropped(r, dropped, files) {
    const list = [];
    try {
      if (dropped.length > 0) {
        for (const entry of dropped) await step(r, readEntry(entry, '', list));
      } else {
        for (const file of files) list.push({ path: file.name, file });
      }
    } catch (error) {
      throw refusal(error, 'The dropped folder cannot be read.');
    }
    await openFiles(r, list);
  }

  stage.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('drop');
  });
  stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
  stage.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('drop');
    const items = [...(event.dataTransfer.items || [])];
    const dropped = items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    const files = [...(event.dataTransfer.files || [])];
    if (files.length === 1 && isZip(files[0]) && !(dropped[0] && dropped[0].isDirectory))
      ask((r) => openZip(r, files[0]));
    else
      ask((r) => openDropped(r, dropped, files));
  });
}
