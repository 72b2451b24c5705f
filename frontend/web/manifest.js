// What the page takes of a magazine published beside it: the rules its list
// of files keeps (folio.json on a web server, the same list in
// folio-files.js from the file system), their one check, and the sentence
// of each refusal. This is the rules' one home: folio-export's build reads
// MANIFEST_RULES from here, so that the exporter writes only lists this
// check takes. No DOM: a plain script in the page (folioManifest), a
// CommonJS module in Node.
'use strict';

const folioManifest = (() => {
  // JSON on its one line, as the build reads it: the most files and bytes
  // the page takes, a file name's longest length and its characters, and
  // the most bytes of the list itself (4096 of the longest names with
  // their sizes take 1.2 MB).
  const MANIFEST_RULES = {"maxFiles": 4096, "maxBytes": 33554432, "maxNameLength": 255, "nameCharacters": "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", "maxListBytes": 2097152};

  const nameCharacters = new Set(MANIFEST_RULES.nameCharacters);
  const megabytes = MANIFEST_RULES.maxBytes / (1 << 20);

  // A name of a file directly in the magazine's folder: no path, no
  // character outside the rules.
  function plainName(name) {
    if (name === '' || name === '.' || name === '..' || name.length > MANIFEST_RULES.maxNameLength) return false;
    for (const c of name) if (!nameCharacters.has(c)) return false;
    return true;
  }

  // Names are found ignoring letter case, as the reader finds them; the
  // names are ASCII, so their ASCII case is all there is.
  function caseless(name) { return name.replace(/[A-Z]/g, (c) => c.toLowerCase()); }

  // The list in `manifest` (any parsed JSON) checked against the rules:
  //   {ok: true, files: [{name, size}], bytes}, the files as listed, or
  //   {ok: false, fault, ...} where fault is
  //     'form'  not {"files": [{"name": string, "size": whole number}, ...]}
  //     'count' more than maxFiles files (count)
  //     'name'  a name that is not plain (name)
  //     'case'  two names equal but for letter case, or the same name twice (name, other)
  //     'bytes' more than maxBytes together (bytes: the sum so far)
  function checkManifest(manifest) {
    if (manifest === null || typeof manifest !== 'object' || !Array.isArray(manifest.files))
      return { ok: false, fault: 'form' };
    const list = manifest.files;
    if (list.length > MANIFEST_RULES.maxFiles) return { ok: false, fault: 'count', count: list.length };
    const seen = new Map();  // caseless name to the name listed
    const files = [];
    let bytes = 0;
    for (const entry of list) {
      if (entry === null || typeof entry !== 'object' || typeof entry.name !== 'string' ||
          !Number.isSafeInteger(entry.size) || entry.size < 0)
        return { ok: false, fault: 'form' };
      const { name, size } = entry;
      if (!plainName(name)) return { ok: false, fault: 'name', name };
      const key = caseless(name);
      if (seen.has(key)) return { ok: false, fault: 'case', name, other: seen.get(key) };
      seen.set(key, name);
      bytes += size;
      if (bytes > MANIFEST_RULES.maxBytes) return { ok: false, fault: 'bytes', bytes };
      files.push({ name, size });
    }
    return { ok: true, files, bytes };
  }

  // Text from outside (a name, an address) as a message shows it: cut
  // when it is long, and every character but printable ASCII, and of that
  // the markup's and the quotes' own, as its code (\u003c), so that no
  // line break, markup or change of writing direction reaches the page.
  const code = (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
  function plainText(text) {
    const cut = text.length > 64 ? text.slice(0, 64) : text;
    const escaped = cut.replace(/[^\x20-\x7e]|[<>&"'`\\]/g, code);
    return cut === text ? escaped : `${escaped}…`;
  }
  // A sentence of the module's, which quotes what it names as it is but
  // for control bytes: the rest of what is not printable ASCII as its code.
  function printable(text) { return text.replace(/[^\x20-\x7e]/g, code); }
  // The same, quoted.
  function shown(text) { return `"${plainText(text)}"`; }

  // The sentence of a refusal by checkManifest; `where` names the list
  // ("at issue2/folio.json").
  function refusalSentence(result, where) {
    switch (result.fault) {
      case 'count':
        return `The list of files ${where} names ${result.count} files, more than the ${MANIFEST_RULES.maxFiles} ` +
               'the reader takes.';
      case 'bytes':
        return `The files listed ${where} come to more than ${megabytes} MB, more than the reader takes.`;
      case 'name':
        return `The list of files ${where} names ${shown(result.name)}, which is not a plain file name ` +
               `of at most ${MANIFEST_RULES.maxNameLength} characters.`;
      case 'case':
        return `The list of files ${where} names both ${shown(result.other)} and ${shown(result.name)}, ` +
               'which differ only in letter case.';
      default:
        return `The list of files ${where} is damaged: it is not a list of names with their sizes.`;
    }
  }

  return { MANIFEST_RULES, checkManifest, refusalSentence, plainText, shown, printable };
})();

if (typeof module === 'object' && module !== null && module.exports) module.exports = folioManifest;
