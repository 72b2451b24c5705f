// The reader's service worker: the page and its scripts are kept as the
// build made them, in a cache named after the build, so that a new build
// replaces them as a whole (its worker takes over once no page of the
// old one is open, and drops the old cache); the magazines read are kept
// in it too, fetched afresh while the network answers and read from the
// cache when it does not. site.mjs fills in the build and its files.
'use strict';

const BUILD = '@FOLIO_BUILD@';
const READER_FILES = @FOLIO_READER_FILES@;
const CACHE = `folio-reader-${BUILD}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(READER_FILES.map((name) => new Request(name, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('folio-reader-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

const readerUrls = new Set(READER_FILES.map((name) => new URL(name, self.registration.scope).href));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const readerFile = readerUrls.has(url.origin + url.pathname);
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page itself, whatever its query, and its scripts: this build's.
    const page = request.mode === 'navigate' ? new URL('index.html', self.registration.scope).href : null;
    if (page !== null || readerFile) {
      const kept = await cache.match(page ?? request, { ignoreSearch: true });
      if (kept) return kept;
    }
    try {
      const response = await fetch(request);
      // Kept as it streams to the page, not before: the page sees each
      // byte as it comes (its progress and its time limits follow them).
      if (response.ok && page === null && !readerFile)
        event.waitUntil(cache.put(request, response.clone()).catch(() => {}));
      return response;
    } catch (error) {
      const kept = await cache.match(request);
      if (kept) return kept;
      throw error;
    }
  })());
});

// The page names the files of a magazine it has loaded: kept for reading
// offline, also when the page was not yet this worker's as it loaded them.
self.addEventListener('message', (event) => {
  const urls = event.data?.keep;
  if (!Array.isArray(urls)) return;
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const url of urls) {
      if (typeof url !== 'string' || new URL(url).origin !== self.location.origin) continue;
      if (await cache.match(url)) continue;
      try {
        await cache.add(url);
      } catch {
        // A file that cannot be fetched now is fetched when it is read.
      }
    }
    event.source?.postMessage({ kept: urls.length });
  })());
});
