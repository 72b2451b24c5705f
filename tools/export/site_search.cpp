/*
 * Gives a collection's pages their search and builds the index behind it. SearchBox writes the
 * form and the result list, which the script finds by their class names; the form's data
 * attributes tell it where the collection's top is and whether to link into the reader. PolicyMeta
 * lets that script and the index's WebAssembly run. For the index, FindPagefind picks the program,
 * and WriteSearchIndex runs it through Run and swaps the new index in.
 */
#include "tools/export/site_search.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "tools/common/archive_files.h"

extern char** environ;

namespace folio::archive {

namespace fs = std::filesystem;

namespace {

// Asks the index as the words are typed, the latest words winning; a page
// opened from the file system cannot load the index, and says so.
constexpr char kSearchScript[] = R"js(// The collection's search: its index, written by Pagefind, asked as the words are typed.
const form = document.querySelector('form.search');
const input = form.querySelector('input');
const list = document.querySelector('ol.results');
const top = new URL(form.dataset.top, location.href);
let engine = null;
let asked = 0;

async function pagefind() {
  if (!engine) {
    engine = await import(new URL('pagefind/pagefind.js', top).href);
    await engine.options({ baseUrl: top.pathname });
  }
  return engine;
}

function note(text) {
  const item = document.createElement('li');
  item.className = 'note';
  item.textContent = text;
  return item;
}

function result(data) {
  const item = document.createElement('li');
  const link = document.createElement('a');
  link.href = data.url;
  link.textContent = data.meta?.title || data.url;
  const folder = decodeURIComponent(new URL(data.url, location.href).pathname.slice(top.pathname.length).split('/')[0]);
  const magazine = document.createElement('span');
  magazine.className = 'magazine';
  magazine.textContent = ` · ${folder}`;
  item.append(link, magazine);
  if (form.dataset.reader) {
    const reader = document.createElement('a');
    reader.className = 'reader';
    const article = /^(uvodnik|[0-9]+)$/.test(data.meta?.article ?? '') ? `#article=${data.meta.article}&row=0` : '';
    reader.href = new URL(`reader/index.html?magazine=../${encodeURIComponent(folder)}/magazine/${article}`, top).href;
    reader.textContent = 'read it as it ran';
    item.append(' · ', reader);
  }
  const excerpt = document.createElement('p');
  excerpt.className = 'excerpt';
  excerpt.innerHTML = data.excerpt;  // Pagefind's: the page's own escaped text with <mark>
  item.append(excerpt);
  return item;
}

async function search(words) {
  const mine = ++asked;
  if (!words.trim()) {
    list.replaceChildren();
    delete list.dataset.words;
    return;
  }
  let found;
  try {
    found = await (await pagefind()).search(words);
  } catch {
    if (mine === asked) list.replaceChildren(note('The search index cannot be loaded: the search needs the site on a web server.'));
    return;
  }
  const data = await Promise.all(found.results.slice(0, 30).map((r) => r.data()));
  if (mine !== asked) return;
  list.replaceChildren(...(data.length ? data.map(result) : [note('Nothing found.')]));
  list.dataset.words = words;
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  search(input.value);
});
input.addEventListener('input', () => search(input.value));
if (input.value) search(input.value);
)js";

// Runs the program with the arguments, its output gathered; its exit code,
// or -1 when it could not be started.
int Run(const std::vector<std::string>& args, std::string& output) {
  int pipeFds[2];
  // Both ends close on exec, so the program keeps only the copies made below as its output and
  // error output; dup2 clears the flag on those.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  std::vector<char*> argv;
  // The pointers lead into `args`, which must stay unchanged until the spawn is done. posix_spawn
  // does not search the PATH, so the first argument has to be a path to the program.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  char block[4096];
  // End of file comes once no write end is open, which is why this process closed its own first;
  // otherwise the read would wait for ever. Reading goes before waitpid, since a program that
  // fills the pipe stalls until someone reads.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], block, sizeof block);
    if (n > 0) {
      // The end is kept: the last line says why the program failed.
      output.append(block, size_t(n));
      // Trimmed only past 131,072 bytes, and then to the last 65,536, so a long output is not
      // shifted at each block.
      if (output.size() > 2 * 65536) output.erase(0, output.size() - 65536);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  // A signal that interrupts the wait does not end it, hence the repeat. A program that was itself
  // ended by a signal gives -1.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A directory can pass the access check too, as its execute bit means it may be searched.
bool Executable(const fs::path& file) { return ::access(file.c_str(), X_OK) == 0 && fs::is_regular_file(file); }

// The last line of a program's output that says something.
std::string LastLine(const std::string& output) {
  // With the text a, line break, failed, two line breaks: `end` is 7, the d, `start` is 1, the
  // first break, and six characters from 2 on give failed. Output of nothing but blanks and line
  // breaks gives an empty string.
  size_t end = output.find_last_not_of("\r\n ");
  if (end == std::string::npos) return {};
  const size_t start = output.find_last_of('\n', end);
  return output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

std::string SearchBox(std::string_view top, bool withReader) {
  // An empty way becomes ./ because the script resolves it against the page's address: an empty
  // one would give the page itself, file name and all, while the script cuts folder names off
  // after that path.
  return "<form class=\"search\" role=\"search\" lang=\"en\" data-top=\"" + std::string(top.empty() ? "./" : top) +
         "\"" + (withReader ? " data-reader=\"1\"" : "") +
         "><input type=\"search\" name=\"words\" placeholder=\"Search every magazine\" "
         "aria-label=\"Search every magazine\"></form>\n<ol class=\"results\" lang=\"en\" aria-live=\"polite\"></ol>\n";
}

std::string SearchScriptTag(std::string_view top) {
  // A module runs after the page is parsed, when the form is there, and keeps its `top` apart from
  // the window's own.
  return "<script type=\"module\" src=\"" + std::string(top) + SearchScriptName + "\"></script>\n";
}

std::string_view SearchScript() { return kSearchScript; }

std::string PolicyMeta(bool withSearch) {
  return std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src ") +
         (withSearch ? "'self' 'wasm-unsafe-eval'" : "'none'") +
         "; style-src 'self'; style-src-attr 'unsafe-inline'; object-src 'none'; base-uri 'none'; "
         "form-action 'none'\">\n";
}

std::optional<fs::path> FindPagefind(const std::optional<fs::path>& given) {
  // A given program that cannot be run is not replaced by one from the PATH.
  if (given) return Executable(*given) ? given : std::nullopt;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty() && Executable(fs::path(dir) / "pagefind")) return fs::path(dir) / "pagefind";
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

std::optional<std::string> WriteSearchIndex(const fs::path& pagefind, const fs::path& site) {
  // All three stand in the site's own folder, so a rename puts the index in place without copying
  // it. Leftovers of a broken run are cleared first.
  const fs::path fresh = site / ".pagefind-new", old = site / ".pagefind-old", index = site / SearchIndexFolder;
  std::error_code error;
  fs::remove_all(fresh, error);
  fs::remove_all(old, error);
  std::string output;
  const int code = Run({pagefind.string(), "--site", site.string(), "--output-path", fresh.string(),
                        "--force-language", "en", "--silent"},
                       output);
  if (code != 0) {
    fs::remove_all(fresh, error);
    const std::string said = LastLine(output);
    return "the search index could not be written: " +
           (code < 0 ? "\"" + Printable(pagefind.string()) + "\" did not run"
                     : "Pagefind ended with exit code " + std::to_string(code)) +
           (said.empty() ? "" : " (" + Printable(said) + ")") + ".";
  }
  // The old index steps aside first, because a rename cannot replace a folder that has files in
  // it. The new one moves in only if that gave no error, and the old one is removed last.
  if (fs::exists(index, error)) fs::rename(index, old, error);
  if (!error) fs::rename(fresh, index, error);
  if (error) return "the search index could not be put in place: " + error.message() + ".";
  fs::remove_all(old, error);
  return std::nullopt;
}

}  // namespace folio::archive
