// folio_bench_report: the one table of a benchmark run.
//
//   folio_bench_report BENCHMARK_JSON WHOLE_PROGRAM_FILE
//
// BENCHMARK_JSON is folio_bench's --benchmark_out (JSON); each benchmark's
// time is the "min" aggregate (the fastest repetition) when there is one.
// WHOLE_PROGRAM_FILE holds key=value lines from scripts/bench.sh: the
// machine, the headless run and the window run. Prints each figure, its
// baseline from the same run, their ratio, the target and whether it is met.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// --- A JSON reader, enough for the benchmark library's output ---

struct Json {
  // Tells which of the fields below carries the value; the others keep their defaults, so check
  // the kind before reading one.
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<Json> items;
  // Kept in file order, with repeated names allowed. Vectors let a Json hold other Json values by
  // value.
  std::vector<std::pair<std::string, Json>> members;

  // Linear search in which the first of several equal names wins. On anything but an object the
  // list is empty and the result is null. The pointer leads into this Json, so it is good only
  // while the Json lives unchanged.
  const Json* Find(std::string_view key) const {
    for (const auto& [name, value] : members)
      if (name == key) return &value;
    return nullptr;
  }
  // An absent key, a value of another kind and a real empty string all come back as "", so callers
  // cannot tell them apart.
  std::string String(std::string_view key) const {
    const Json* value = Find(key);
    return value && value->kind == Kind::kString ? value->text : std::string();
  }
  // Unlike String, this keeps "absent or not a number" apart from a real 0, which lets the caller
  // skip an entry instead of counting it as zero time.
  std::optional<double> Number(std::string_view key) const {
    const Json* value = Find(key);
    if (!value || value->kind != Kind::kNumber) return std::nullopt;
    return value->number;
  }
};

// Recursive descent over one cursor, at_. Each step either moves the cursor past what it accepted
// or makes the parse fail, and a failure travels up as nullopt with no attempt to recover. The
// cursor and the depth are not reset, so one parser serves one Parse call.
class JsonParser {
 public:
  // Keeps a view, not a copy: the text must outlive the parser.
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Blanks may follow the top-level value but nothing else may: "{} x" stops with at_ before the x
  // and is refused.
  std::optional<Json> Parse() {
    std::optional<Json> value = Value();
    Blanks();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Skips blanks even when the character is not there, so callers need not do it before
  // punctuation or before a key's opening quote.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Near the end of the text substr gives a shorter piece, which simply compares unequal. What
  // follows the word is not looked at here: for "truex" the word is taken, and the caller then
  // fails on the x.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Returns the text with its escapes decoded, or nullopt when there is no opening or no closing
  // quote.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      // The cursor moves past the character before the escape is looked at, so an escaped quote is
      // consumed inside the loop and does not end the string: a\"b yields a"b.
      char c = text_[at_++];
      if (c == '\\' && at_ < text_.size()) {
        const char e = text_[at_++];
        switch (e) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u':  // not needed for the names this reads: kept as '?'
            // The four hex digits are skipped unchecked. The min keeps at_ from passing the end
            // when the text is cut off within them.
            at_ = std::min(text_.size(), at_ + 4);
            c = '?';
            break;
          // Covers the quote, the backslash and the slash, which stand for themselves; an unknown
          // escape is kept as its bare letter.
          default: c = e; break;
        }
      }
      out.push_back(c);
    }
    // The loop also ends when the text runs out; only a closing quote under the cursor makes a
    // complete string.
    if (at_ >= text_.size()) return std::nullopt;
    ++at_;
    return out;
  }

  // Chooses the kind from the first character that is not blank and calls itself for members and
  // items. A number is tried last, when nothing else has matched.
  std::optional<Json> Value() {
    // Bounds the recursion, and with it the stack: a value at level 65 is refused. The count goes
    // down only on success, which is enough because any failure ends the whole parse.
    if (++depth_ > 64) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::kObject;
      // The empty object is handled first because the loop demands a key on each pass. That also
      // refuses a trailing comma: after {"a":1, the next String() finds } and fails.
      if (!Take('}')) {
        do {
          std::optional<std::string> key = String();
          if (!key || !Take(':')) return std::nullopt;
          std::optional<Json> member = Value();
          if (!member) return std::nullopt;
          value.members.emplace_back(std::move(*key), std::move(*member));
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
      }
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::kArray;
      // Same shape as for objects: [] is accepted here, while [1,] fails because Value() cannot
      // start at the bracket.
      if (!Take(']')) {
        do {
          std::optional<Json> item = Value();
          if (!item) return std::nullopt;
          value.items.push_back(std::move(*item));
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
      }
    } else if (c == '"') {
      std::optional<std::string> text = String();
      if (!text) return std::nullopt;
      value.kind = Json::Kind::kString;
      value.text = std::move(*text);
    } else if (Word("true")) {
      value.kind = Json::Kind::kBool;
      value.boolean = true;
    } else if (Word("false")) {
      // The boolean field is already false by default, so only the kind has to be set.
      value.kind = Json::Kind::kBool;
    } else if (Word("null")) {
      value.kind = Json::Kind::kNull;
    } else {
      // strtod needs a terminating zero, which a string_view does not promise. Copying at most 64
      // characters keeps the cost of each number small, however much text follows it.
      const std::string rest(text_.substr(at_, 64));
      char* end = nullptr;
      value.number = std::strtod(rest.c_str(), &end);
      // Nothing was consumed, so the text here is no value of any kind; this is where stray
      // characters end up.
      if (end == rest.c_str()) return std::nullopt;
      value.kind = Json::Kind::kNumber;
      // Advances by what strtod accepted, so for "12.5," the cursor moves four places and stops on
      // the comma.
      at_ += size_t(end - rest.c_str());
    }
    --depth_;
    return value;
  }

  std::string_view text_;
  // Never greater than text_.size(), which the substr calls in Word and Value rely on, since
  // substr throws beyond the end.
  size_t at_ = 0;
  int depth_ = 0;
};

// --- The figures ---

// Microseconds per benchmark name: the fastest repetition where the run
// has repetitions, else the single run.
std::map<std::string, double> BenchmarkTimes(const Json& root, int& repetitions) {
  // Plain runs and "min" aggregates are collected apart and merged at the end, so the order of the
  // entries in the file does not matter.
  std::map<std::string, double> single, fastest;
  repetitions = 1;
  const Json* list = root.Find("benchmarks");
  if (!list) return single;
  for (const Json& b : list->items) {
    const std::optional<double> time = b.Number("real_time");
    // An entry without a numeric time is left out; its row later reads "missing" instead of
    // showing 0.
    if (!time) continue;
    const std::string unit = b.String("time_unit");
    // Brings every time to microseconds: 2500 ns becomes 2.5, 3 ms becomes 3000. An absent or
    // other unit counts as microseconds already.
    const double scale = unit == "ns" ? 1e-3 : unit == "ms" ? 1e3 : unit == "s" ? 1e6 : 1.0;
    // An aggregate's own name carries a suffix such as "_min", while run_name is the same for the
    // aggregate and its repetitions. Using it first gives both the same key.
    const std::string name = b.String("run_name").empty() ? b.String("name") : b.String("run_name");
    if (b.String("run_type") == "aggregate") {
      if (b.String("aggregate_name") == "min") fastest[name] = *time * scale;
      // Read from aggregates of every sort, the last one winning; without aggregates the count
      // stays 1.
      if (std::optional<double> r = b.Number("repetitions")) repetitions = int(*r);
    } else if (!single.count(name)) {
      // Of several plain runs with one name, the first is kept.
      single[name] = *time * scale;
    }
  }
  // The minimum replaces the plain run where both exist; names without a minimum keep their single
  // time.
  for (const auto& [name, time] : fastest) single[name] = time;
  return single;
}

// Splits at the first '=', so a value may contain more of them. Lines without one are ignored and
// a repeated key keeps its last value. A file that cannot be opened gives an empty map, and the
// report is still printed.
std::map<std::string, std::string> ReadKeyValues(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Absent, empty and non-numeric values all give nullopt. Text after a leading number is ignored,
// so "12 kB" reads as 12.
std::optional<double> NumberOf(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto found = values.find(key);
  if (found == values.end() || found->second.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(found->second.c_str(), &end);
  if (end == found->second.c_str()) return std::nullopt;
  return value;
}

// The pattern must hold exactly one conversion, for a double. Results are cut to 63 characters, so
// it suits short cells and labels.
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Switches unit at one millisecond: 307.2 stays "307.2 us", 1500 becomes "1.50 ms".
std::string Micros(double us) { return us >= 1000 ? Format("%.2f ms", us / 1000) : Format("%.1f us", us); }

// One table line, already turned into text. Rows are filled by position, so the order of these
// fields must stay that of the header and of the field list in Text().
struct Row {
  std::string figure, what, value, baseline, baselineValue, ratio, target, met;
};

// Collects the rows first and lays them out only in Text(), because a column's width depends on
// its longest cell in any row.
class Table {
 public:
  void Add(Row row) { rows_.push_back(std::move(row)); }

  // A figure against a baseline; `limit` 0 for a figure without a target.
  void Ratio(const std::string& figure, const std::string& what, std::optional<double> us,
             const std::string& baseline, std::optional<double> baselineUs, double limit) {
    // Begins with the verdict and the ratio as "-", so a missing measurement still gives a row
    // with its target shown but neither met nor failed.
    Row row{figure, what, us ? Micros(*us) : "missing", baseline, baselineUs ? Micros(*baselineUs) : "missing",
            "-", limit > 0 ? Format("<= %g", limit) : "-", "-"};
    // A baseline of zero would make the division meaningless, so the ratio then stays "-".
    if (us && baselineUs && *baselineUs > 0) {
      const double ratio = *us / *baselineUs;
      row.ratio = Format("%.2f", ratio);
      // Judged on the exact ratio, not the printed one: against a limit of 0.25, a ratio of 0.254
      // prints as 0.25 and is still "NO".
      if (limit > 0) row.met = ratio <= limit ? "yes" : "NO";
    }
    Add(row);
  }

  std::string Text() const {
    const Row header{"Fig", "Measured", "Value", "Baseline (same run)", "Value", "Ratio", "Target", "Met"};
    // One width per field of Row; a new column needs this count, the header and the list below
    // changed together.
    std::vector<size_t> widths(8, 0);
    auto fields = [](const Row& r) {
      // Pointers into the row avoid copying its strings; they hold only as long as the row does.
      return std::vector<const std::string*>{&r.figure, &r.what,          &r.value, &r.baseline,
                                             &r.baselineValue, &r.ratio, &r.target, &r.met};
    };
    for (const Row* r : {&header}) {
      auto f = fields(*r);
      for (size_t i = 0; i < f.size(); ++i) widths[i] = std::max(widths[i], f[i]->size());
    }
    for (const Row& r : rows_) {
      auto f = fields(r);
      for (size_t i = 0; i < f.size(); ++i) widths[i] = std::max(widths[i], f[i]->size());
    }
    std::ostringstream out;
    auto line = [&](const Row& r) {
      auto f = fields(r);
      std::string text;
      for (size_t i = 0; i < f.size(); ++i) {
        std::string cell = *f[i];
        // Widths never fall below a cell's length, so this only pads and cannot cut text.
        cell.resize(widths[i], ' ');
        text += (i ? "  " : "") + cell;
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out << text << '\n';
    };
    line(header);
    size_t total = 0;
    for (size_t w : widths) total += w + 2;
    // The sum counts a two-space gap after every column, but the last has none: with widths adding
    // up to 80, total is 96 and the rule is 94 long.
    out << std::string(total - 2, '-') << '\n';
    for (const Row& r : rows_) line(r);
    return out.str();
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace

// Rows are printed in the order they are added, so the sequence of the blocks below is the layout
// of the report.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: folio_bench_report BENCHMARK_JSON WHOLE_PROGRAM_FILE\n");
    return 2;
  }
  std::ifstream jsonFile(argv[1], std::ios::binary);
  std::stringstream jsonText;
  jsonText << jsonFile.rdbuf();
  // The string from str() is a temporary that lives until the end of this statement, long enough
  // for the parser's view of it. The resulting Json owns its strings and does not depend on it.
  const std::optional<Json> root = JsonParser(jsonText.str()).Parse();
  // A file that did not open leaves the stream failed; an empty one opens well but fails in the
  // parser, which finds no value.
  if (!jsonFile || !root) {
    std::fprintf(stderr, "folio_bench_report: %s is not the benchmark library's JSON.\n", argv[1]);
    return 2;
  }
  int repetitions = 1;
  const std::map<std::string, double> t = BenchmarkTimes(*root, repetitions);
  const std::map<std::string, std::string> whole = ReadKeyValues(argv[2]);
  // A benchmark that was not run, for example through a filter, gives nullopt and a "missing" cell
  // instead of stopping the report.
  auto time = [&](const std::string& name) -> std::optional<double> {
    const auto found = t.find(name);
    if (found == t.end()) return std::nullopt;
    return found->second;
  };
  auto value = [&](const std::string& key) {
    const auto found = whole.find(key);
    return found == whole.end() ? std::string() : found->second;
  };

  // Every figure of the screen's size against the copy of three buffers:
  // the same bytes from the cache state of a frame's own copies.
  const std::string copy = "memcpy 307200 B, 3 buffers";
  const std::string pixels = "memcpy 1228800 B";
  const std::string fill = "memset 1228800 B";
  const std::string ordinary = "open, 64 KB of lines";
  // Looked up once because they are used in two roles: as figures of their own or as the baseline
  // of many rows below.
  const std::optional<double> copyUs = time("Baseline/Copy307200/ThreeBuffers");
  const std::optional<double> frameUs = time("Frame/TextPanel");
  const std::optional<double> ordinaryUs = time("Article/Open/Ordinary64K");

  Table table;
  table.Ratio("1", "Frame, pointer moving over the text panel", frameUs, copy, copyUs, 0.25);
  table.Ratio("1", "Frame, pointer moving on a lit control", time("Frame/LitControl"), copy, copyUs, 0.6);
  table.Ratio("1", "Frame that scrolls (held scroll control)", time("Frame/Scroll"), copy, copyUs, 2.5);
  table.Ratio("1", "Frame that opens an article (held icon)", time("Frame/OpenArticle"), copy, copyUs, 6);
  table.Ratio("1", "Frame that opens another article (two in turn)", time("Frame/OpenAnotherArticle"), copy, copyUs,
              3);
  // The text panel kept for a front end that offers it as text.
  table.Ratio("1", "Frame that scrolls, text panel kept", time("Frame/Scroll/TextKept"), "without",
              time("Frame/Scroll"), 1.1);
  table.Ratio("1", "Frame that opens an article, text panel kept", time("Frame/OpenArticle/TextKept"), "without",
              time("Frame/OpenArticle"), 1.1);
  // The same frame in the browser reader (bench/web_bench.mjs, Chromium),
  // the fastest of its runs, beside figure 1.
  if (const std::optional<double> moduleUs = NumberOf(whole, "module_frame_us")) {
    // This value is already in microseconds, unlike the wall times from the same file, which are
    // in nanoseconds and are divided by 1000.
    table.Ratio("1", "Module frame (browser reader, pointer moving)", *moduleUs, "figure 1 (text panel)", frameUs,
                1.5);
  } else {
    table.Add({"1", "Module frame", "not measured: the browser reader is not built (make web)", "-", "-", "-",
               "<= 1.5", "-"});
  }
  table.Ratio("2", "ShowComposition", time("Transfer/ShowComposition"), copy, copyUs, 0);
  table.Ratio("2", "CaptureScreen", time("Transfer/CaptureScreen"), copy, copyUs, 0);
  table.Ratio("3", "Open an article of 200 rows", time("Article/Open"), copy, copyUs, 0);
  table.Ratio("3", "Scroll step (page drawing only)", time("Article/ScrollStep"), copy, copyUs, 0);
  // Opening articles of every shape against an ordinary one.
  table.Ratio("3", "Open: 64 KB of ordinary lines", ordinaryUs, copy, copyUs, 0);
  table.Ratio("3", "Open: 1 MB, no line break", time("Article/Open/OneLine1M"), ordinary, ordinaryUs, 2);
  table.Ratio("3", "Open: sparse 10 GB file", time("Article/Open/Sparse10G"), ordinary, ordinaryUs, 2);
  table.Ratio("3", "Open: 1 MB, a link on every character", time("Article/Open/LinkEveryCharacter1M"), ordinary,
              ordinaryUs, 2);
  table.Ratio("3", "Open: 1 MB of line breaks only", time("Article/Open/LineBreaksOnly1M"), ordinary, ordinaryUs, 2);
  table.Ratio("3", "Open: 1 MB of 255-character lines", time("Article/Open/LongLines1M"), ordinary, ordinaryUs, 2);
  table.Ratio("3", "Open: every word a link", time("Article/Open/EveryWordALink"), ordinary, ordinaryUs, 2);

  // Figure 4: the whole headless run, per frame, against figure 1.
  constexpr double kHeadlessLimit = 1.2;
  const std::optional<double> frames = NumberOf(whole, "headless_frames");
  const std::optional<double> wallNs = NumberOf(whole, "headless_wall_ns");
  // Both numbers are used as divisors below, one for the time per frame and the other for the
  // frame rate.
  if (frames && wallNs && *frames > 0 && *wallNs > 0) {
    // For example, 10000 frames in 2000000000 ns give 200 us per frame, shown beside 5000 fps.
    const double perFrameUs = *wallNs / 1000 / *frames;
    // Filled by hand instead of through Ratio() because the value cell shows the frame rate as
    // well as the time.
    Row row{"4", Format("Headless run of %.0f frames", *frames),
            Format("%.0f fps, ", *frames / (*wallNs / 1e9)) + Micros(perFrameUs) + "/frame",
            "figure 1 (text panel)", frameUs ? Micros(*frameUs) : "missing", "-", Format("<= %.1f", kHeadlessLimit),
            "-"};
    if (frameUs) {
      const double ratio = perFrameUs / *frameUs;
      row.ratio = Format("%.2f", ratio);
      row.met = ratio <= kHeadlessLimit ? "yes" : "NO";
    }
    table.Add(row);
  } else {
    table.Add({"4", "Headless run", "not measured: " + value("headless_note"), "-", "-", "-",
               Format("<= %.1f", kHeadlessLimit), "-"});
  }
  // The whole program over a long run, per frame, against the copy: each
  // run's time over its frames, the fastest and the slowest run shown.
  const std::optional<double> longFrames = NumberOf(whole, "long_frames");
  const std::optional<double> longBestNs = NumberOf(whole, "long_wall_ns");
  const std::optional<double> longWorstNs = NumberOf(whole, "long_slowest_wall_ns");
  if (longFrames && longBestNs && *longFrames > 0) {
    table.Ratio("4", Format("Headless program per frame, %.0f frames", *longFrames),
                *longBestNs / 1000 / *longFrames, copy, copyUs, 0.5);
    if (longWorstNs)
      table.Ratio("4", "  the slowest of the long runs", *longWorstNs / 1000 / *longFrames, copy, copyUs, 0);
  }
  // A short run (logo, click, end) against the same run of a build without the window.
  const std::optional<double> startNs = NumberOf(whole, "headless_start_wall_ns");
  const std::optional<double> bareNs = NumberOf(whole, "nowindow_start_wall_ns");
  if (startNs) {
    // Compares whole runs, start-up included, not time per frame. Without the second build's time
    // the baseline reads "missing" and no verdict is given.
    table.Ratio("4", "Short headless run (logo, click, end)", *startNs / 1000, "build without the window",
                bareNs ? std::optional<double>(*bareNs / 1000) : std::nullopt, 1.5);
  }

  table.Ratio("5", "Present to 32-bit pixels", time("Present/ConvertPicture"), pixels, time("Baseline/Copy1228800"),
              2.0);
  // The same measurement a second time, now against a plain fill; limit 0 makes this row
  // information only.
  table.Ratio("5", "Present to 32-bit pixels, against writing only", time("Present/ConvertPicture"), fill,
              time("Baseline/Fill1228800"), 0);

  if (const std::optional<double> cpu = NumberOf(whole, "window_cpu_percent")) {
    table.Add({"6", Format("Window idle at 70 fps, %.0f s", NumberOf(whole, "window_idle_seconds").value_or(0)),
               Format("%.2f %% of a core", *cpu), "-", "-", "-", "<= 3 %", *cpu <= 3.0 ? "yes" : "NO"});
  } else {
    table.Add({"6", "Window idle at 70 fps", "not measured: " + value("window_note"), "-", "-", "-", "<= 3 %", "-"});
  }
  for (const char* scale : {"1", "2", "3"}) {
    const std::optional<double> cpu = NumberOf(whole, std::string("window_moving_") + scale + "_cpu_percent");
    if (!cpu) continue;
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    // Only scale 2 has a target.
    const bool target = std::string_view(scale) == "2";
    table.Add({"6", std::string("Window, pointer moving, scale ") + scale,
               Format("%.2f %% of a core", *cpu), "-", "-", "-", target ? "<= 5 %" : "-",
               target ? (*cpu <= 5.0 ? "yes" : "NO") : "-"});
  }
  if (const std::optional<double> kb = NumberOf(whole, "headless_max_rss_kb")) {
    // Both sides are in kilobytes and the limit is strict: exactly 16384 kB prints as 16.0 MB and
    // is "NO".
    table.Add({"6", "Peak resident memory, headless run", Format("%.1f MB", *kb / 1024), "-", "-", "-", "< 16 MB",
               *kb < 16 * 1024 ? "yes" : "NO"});
  }
  if (const std::optional<double> kb = NumberOf(whole, "window_max_rss_kb")) {
    table.Add({"6", "Peak resident memory, window run", Format("%.1f MB", *kb / 1024), "-", "-", "-", "-", "-"});
  }

  // Figure 7: refusing an archive of zeros, 2 GB against 256 MB: the limit
  // on the archive's files bounds the time.
  for (const char* entries : {"0", "4"}) {
    const std::string shape = std::string(entries) == "0" ? "one entry" : "4 MB entries";
    // Builds the benchmark's full name with its arguments, such as
    // Archive/RefuseZeros/MB:2048/entryMB:4. It must match the name in the JSON exactly or the
    // cell reads "missing".
    auto name = [&](const char* megabytes) {
      return std::string("Archive/RefuseZeros/MB:") + megabytes + "/entryMB:" + entries;
    };
    const std::optional<double> small = time(name("256"));
    const std::optional<double> large = time(name("2048"));
    Row row{"7", "Refusing a .tar.gz of 2 GB of zeros, " + shape, large ? Micros(*large) : "missing",
            "the same, 256 MB (opened)", small ? Micros(*small) : "missing", "-", "<= 2 x + 0.5 s", "-"};
    if (small && large && *small > 0) {
      row.ratio = Format("%.2f", *large / *small);
      // In microseconds, so 500000 is the half second of allowance. With 1 s for the small
      // archive, 2.4 s for the large one is met although the ratio shows 2.40.
      row.met = *large <= 2 * *small + 500000 ? "yes" : "NO";
    }
    table.Add(row);
  }

  // Figure 8: a collection of magazines exported, and its peak memory:
  // that of 60 magazines at most 1.5 times that of 6, plus 30 MB.
  for (const auto& [key, cores] : {std::pair{"collection_one_core_per_s", std::string("one core")},
                                   std::pair{"collection_all_cores_per_s", value("collection_cores") + " cores"}}) {
    if (const std::optional<double> rate = NumberOf(whole, key))
      table.Add({"8", "Collection of 60 small magazines, " + cores, Format("%.2f magazines/s", *rate), "-", "-", "-",
                 "-", "-"});
  }
  const std::optional<double> six = NumberOf(whole, "collection_6_max_rss_kb");
  const std::optional<double> sixty = NumberOf(whole, "collection_60_max_rss_kb");
  if (six && sixty) {
    Row row{"8", "Peak resident memory, collection of 60", Format("%.1f MB", *sixty / 1024), "collection of 6",
            Format("%.1f MB", *six / 1024), Format("%.2f", *sixty / *six), "<= 1.5 x + 30 MB", "-"};
    // In kilobytes: if six magazines peak at 20480 (20 MB), sixty may reach 61440 (60 MB). The
    // ratio column can thus show up to 3.00 in a row that is met.
    row.met = *sixty <= 1.5 * *six + 30 * 1024 ? "yes" : "NO";
    table.Add(row);
  } else {
    table.Add({"8", "Collection export", "not measured (folio-make missing, or a run failed)", "-", "-", "-", "-",
               "-"});
  }

  // The copy as the baselines of earlier runs made it: two buffers, whose
  // 600 KB stay in a second-level cache of 1 MB.
  table.Ratio("", "  baseline: memcpy 307200 B, 2 buffers", time("Baseline/Copy307200"), copy, copyUs, 0);
  // Where the time of figures 1 and 3 goes.
  table.Ratio("", "  part: RestoreComposition (whole)", time("Transfer/RestoreComposition"), copy, copyUs, 0);
  table.Ratio("", "  part: frame without RestoreComposition", time("Frame/WithoutRestore"), copy, copyUs, 0);
  // The headless run's fixed cost (start-up to the reading screen, the end)
  // and what each frame adds beyond it.
  if (startNs && frames && wallNs && *frames > 0) {
    // Takes the short run's time off before dividing: 2000 ms less 500 ms over 10000 frames leaves
    // 150 us per frame.
    table.Ratio("", "  part: headless run, per frame beyond the short run", (*wallNs - *startNs) / 1000 / *frames,
                "figure 1 (text panel)", frameUs, 0);
  }
  table.Ratio("", "  part: LoadArticle", time("Article/LoadArticle"), copy, copyUs, 0);
  table.Ratio("", "  part: LoadArticle, the same bytes again", time("Article/LoadArticleAgain"), copy, copyUs, 0);
  table.Ratio("", "  part: the article file's open, read and close", time("Article/FileOpenReadClose"), copy, copyUs, 0);
  table.Ratio("", "  part: the same, by a name in other letter case", time("Article/FileOpenReadClose/OtherCase"), copy,
              copyUs, 0);
  table.Ratio("", "  part: DrawPage, rows drawn last", time("Article/DrawPage"), copy, copyUs, 0);
  table.Ratio("", "  part: DrawPage, no row drawn before", time("Article/DrawNewPage"), copy, copyUs, 0);
  // Figure 5's table of index pairs: its worst case and its rebuild.
  table.Ratio("", "  part: present a picture of random indices", time("Present/RandomPicture"), pixels,
              time("Baseline/Copy1228800"), 0);
  table.Ratio("", "  part: new colours (pair table rebuilt)", time("Present/NewColours"), pixels,
              time("Baseline/Copy1228800"), 0);

  std::printf("Folio benchmarks on %s\n", value("machine").empty() ? "an unnamed machine" : value("machine").c_str());
  std::printf("In-process figures: the fastest of %d repetitions, interleaved with their baselines.\n", repetitions);
  if (!value("headless_runs").empty())
    std::printf("Headless runs: the fastest of %s runs over the benchmark magazine, the one of the in-process figures.\n",
                value("headless_runs").c_str());
  std::printf("Only the ratios carry over to another machine; the times are this machine's.\n");
  std::printf("\n%s", table.Text().c_str());
  // Missed targets and absent measurements show only in the table; the exit code stays 0, and a
  // script that wants to fail on "NO" has to read the text.
  return 0;
}
