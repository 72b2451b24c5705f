// Reading offline and as an installed app: the service worker, which
// keeps the reader and the magazines read (service-worker.js), and the
// magazine that the installed app is handed by the file manager.
'use strict';

function folioOffline({ status }) {
  const workers = 'serviceWorker' in navigator && /^https?:$/.test(location.protocol);
  if (workers) {
    navigator.serviceWorker.addEventListener('message', (event) => {
      if (typeof event.data?.kept === 'number') status.offlineKept = event.data.kept;
    });
  }

  // Registers the worker: once the reader has shown its first picture, as
  // a new worker fetches every file of the reader for its cache.
  function register() {
    if (!workers) return;
    navigator.serviceWorker.register('service-worker.js').catch(() => {
      // No worker (a browser that refuses it): the reader runs as before.
    });
  }

  // Asks the worker to keep the files at `urls` (a magazine just loaded).
  function keep(urls) {
    if (!workers) return;
    navigator.serviceWorker.ready.then((registration) => {
      registration.active?.postMessage({ keep: urls.map(String) });
    }).catch(() => {});
  }

  // The installed app's files, as the manifest's file handlers hand them:
  // the first is opened as if chosen with Open a .zip….
  function onLaunch(open) {
    if (!('launchQueue' in window)) return;
    window.launchQueue.setConsumer(async (launch) => {
      const handle = launch.files?.[0];
      if (handle) open(await handle.getFile());
    });
  }

  return { register, keep, onLaunch };
}
