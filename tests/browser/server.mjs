// A static web server on 127.0.0.1 for the browser tests: the test starts
// it on a free port and stops it. `roots` maps URL prefixes to folders;
// `answer(request, response, pathname)`, when given, answers first, and
// returns true when it did (a redirect, a file that stalls). As servers
// that serve precompressed files do, it sends FILE.gz in place of FILE,
// with its encoding, to a client that takes gzip.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.css': 'text/css',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
};

export async function startServer(roots, { answer = null } = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const url = new URL(request.url, 'http://127.0.0.1');
    const pathname = decodeURIComponent(url.pathname);
    if (answer?.(request, response, pathname)) return;
    const prefix = Object.keys(roots)
      .filter((p) => pathname.startsWith(p))
      .sort((a, b) => b.length - a.length)[0];
    let file = null;
    if (prefix !== undefined) {
      const root = path.resolve(roots[prefix]);
      const candidate = path.resolve(root, `.${path.sep}${pathname.slice(prefix.length)}`);
      if (candidate === root || candidate.startsWith(root + path.sep)) file = candidate;
    }
    if (file && fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    const headers = { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' };
    if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '') && fs.existsSync(`${file}.gz`)) {
      headers['content-encoding'] = 'gzip';
      headers.vary = 'accept-encoding';
      file = `${file}.gz`;
    }
    headers['content-length'] = fs.statSync(file).size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') response.end();
    else fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    stop: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(resolve);
    }),
  };
}
