// The reader's place in the address and in the browser's storage: the
// fragment #article=ID&row=N follows the reader (a new history entry for
// each article opened, so that Back and Forward go between articles), an
// address with one opens there, past the logo and the fades, and the
// plain address resumes the published magazine where it was left, with a
// button that starts it over from its logo. Nothing of it with strict=1,
// nor for a magazine opened from the reader's own disk.
'use strict';

function folioPlace(parts) {
  const { params, status, settings } = parts;
  const fromStartButton = document.getElementById('from-start');
  const note = document.getElementById('place-note');
  const published = params.get('magazine') ?? 'magazine/';
  const storageKey = `folio-place:${new URL(published, location.href).href}`;
  const EDITORIAL = 'uvodnik';

  // ID as the magazine names its articles: "uvodnik" for the editorial
  // (0), else the number of its file clanek.ID.
  function articleName(article) { return article === 0 ? EDITORIAL : String(article); }
  function placeName({ article, row }) {
    return `${article === 0 ? 'the editorial' : `article ${article}`}, row ${row}`;
  }
  function fragmentOf({ article, row }) { return `#article=${articleName(article)}&row=${row}`; }

  // The place a fragment names, or null: anything else in it is ignored.
  function parseFragment(hash) {
    const fields = new URLSearchParams(hash.replace(/^#/, ''));
    const id = fields.get('article') ?? '';
    const row = fields.get('row') ?? '0';
    if (!/^\d{1,5}$/.test(row) || Number(row) > 32767) return null;
    if (id === EDITORIAL) return { article: 0, row: Number(row) };
    if (!/^\d{1,3}$/.test(id) || Number(id) > 255) return null;
    return { article: Number(id), row: Number(row) };
  }

  function stored() {
    try {
      const value = JSON.parse(localStorage.getItem(storageKey) ?? 'null');
      return value && parseFragment(fragmentOf(value)) ? { article: value.article, row: value.row } : null;
    } catch {
      return null;  // storage that is off, or a value that is not ours
    }
  }
  function store(place) {
    try {
      localStorage.setItem(storageKey, JSON.stringify(place));
    } catch {
      // Storage that is off or full keeps nothing: the address still does.
    }
  }

  // What the next run on the published magazine opens at: the address's
  // place or the one kept ('address') for the page's first, else a place
  // typed into the address, else (null) the logo, as Start again starts.
  let next = 'address';
  let asked = null;       // the place the current run was started at
  let shown = null;       // the place the reader shows
  let keeping = false;    // the current run is the published magazine's, not strict
  let entry = history.state?.folioEntry ?? 0;  // this history entry's number

  function say(text) { note.textContent = text; }

  // The place a run starts at; none with strict=1 or for a magazine of one's own.
  function startPlace() {
    keeping = !settings.strict && status.opened === published;
    asked = null;
    shown = null;
    if (keeping) {
      asked = next === 'address' ? parseFragment(location.hash) ?? stored() : next;
      next = null;
    }
    fromStartButton.hidden = asked === null;
    say('');
    status.place = null;
    return asked;
  }

  // The reader shows `place`: the address and the storage follow it.
  function placeShown(article, row) {
    const place = { article, row };
    status.place = place;
    if (!keeping) return;
    if (shown === null && asked !== null && (asked.article !== article || asked.row !== row)) {
      say(`${placeName(asked)} is not in this magazine; the nearest place, ${placeName(place)}, is shown.`);
    }
    const opened = shown !== null && shown.article !== article;
    shown = place;
    store(place);
    const address = `${location.pathname}${location.search}${fragmentOf(place)}`;
    if (opened) history.pushState({ folioEntry: ++entry }, '', address);
    else history.replaceState({ folioEntry: entry }, '', address);
  }

  // Back and Forward between the articles opened: the reader's own Back
  // and Forward, which show the article from its first row. Another
  // fragment (one typed in) opens its place.
  window.addEventListener('popstate', (event) => {
    if (!keeping || !parts.reader.isRunning()) return;
    const to = event.state?.folioEntry;
    if (typeof to === 'number' && to !== entry) {
      parts.input.goThroughHistory(to > entry);
      entry = to;
      shown = { article: parseFragment(location.hash)?.article ?? -1, row: 0 };
      return;
    }
    next = parseFragment(location.hash);
    if (next) parts.reader.startRun();
  });

  fromStartButton.addEventListener('click', () => {
    next = null;
    fromStartButton.hidden = true;
    history.replaceState({ folioEntry: entry }, '', `${location.pathname}${location.search}`);
    parts.reader.startRun();
  });

  return { startPlace, placeShown };
}
