/*
 * Turns a survey of the magazine into a list of findings, weighs and counts them, and formats the
 * result. CheckMagazine drives it: Checker appends findings for resources, articles and orphans, a
 * doubt about the code page may add one more, WeighFindings then sets each weight, and only after
 * that are the counts taken. That order matters, since the counts depend on the final weights and
 * the exit decision depends on the counts. FormatText and FormatJson only read the finished
 * report.
 */
#include "tools/check/check_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "tools/common/archive_json.h"

namespace folio::archive {

namespace {

using article::InterfaceSprites;
constexpr uint32_t kColumns = article::PageColumns;
// Limits how many places a missing article's message names; Referrers sums up the rest as a
// number.
constexpr size_t kReferrersNamed = 4;

std::string Plural(uint64_t n, std::string_view one, std::string_view many) {
  // Only 1 takes the singular, so zero reads as "0 notes".
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A byte for messages: its number, and the ASCII character when printable.
std::string ByteName(uint8_t byte) {
  std::string name = "byte " + std::to_string(byte);
  // Space (32) is left out along with the control codes, as it would be invisible between the
  // quotes: 65 gives byte 65 ("A"), 32 gives just byte 32.
  if (byte > 32 && byte < 127) name += std::string(" (\"") + char(byte) + "\")";
  return name;
}

// Relies on survey.resources having the same order and length as ReaderResources(): the index
// found in one is used in the other. A name that is not in the list gives null, which Usable
// treats as not usable.
const Entry* ResourceEntry(const Survey& survey, std::string_view name) {
  const std::vector<ResourceFormat>& formats = ReaderResources();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].name == name) return &survey.resources[i];
  return nullptr;
}

bool Usable(const Survey& survey, std::string_view name) {
  const Entry* entry = ResourceEntry(survey, name);
  return entry && entry->Opens();
}

// What the reader shows when a resource yields only `bytes` of its format's
// size (0 when it does not open at all). A picture is streamed over what the
// screen held: black before the logo, the logo before the menu.
std::string PictureConsequence(const Survey& survey, std::string_view name, uint64_t bytes) {
  const bool logo = name == "vornlogo.sec";
  // The logo only counts as the background when its file opens. For the logo itself this is false,
  // so its own missing parts are described as black.
  const bool overLogo = !logo && Usable(survey, "vornlogo.sec");
  if (bytes == 0) {
    if (logo) return "the logo screen stays black until the click";
    return overLogo ? "the reading screen shows the logo's picture, in the logo's colours, behind the text and "
                      "the controls"
                    : "the reading screen is black behind the text and the controls";
  }
  if (bytes < PictureHeaderBytes) {
    // The colour map is counted from byte 18 at 3 bytes an entry, and a partial entry does not
    // count: 318 bytes give (318 - 18) / 3 = 100 entries, so colours 100 to 255 are reported as
    // unset. The test for 18 or less keeps the unsigned subtraction from wrapping.
    const uint64_t entries = bytes <= 18 ? 0 : (bytes - 18) / 3;
    return "its colour map ends at entry " + std::to_string(entries) + ": colours " + std::to_string(entries) +
           " to 255 " + (overLogo ? "keep the logo's colours" : "stay black") + ", and none of its pixels is shown";
  }
  // Division rounds down, so a row that is only partly in the file is not counted among those
  // present.
  const uint64_t rows = (bytes - PictureHeaderBytes) / video::ScreenWidth;
  return "only " + std::to_string(rows) + " of its 480 rows are in the file: the rows below " +
         (overLogo ? "keep the logo's pixels" : "stay black");
}

std::string PointerConsequence(const Survey& survey, const ResourceFormat& format, uint64_t bytes) {
  const std::string name = format.name;
  // Clamped to 0 for a file that ends within the header, since the unsigned subtraction would
  // otherwise give a huge pixel count.
  const uint64_t pixels = bytes <= PictureHeaderBytes ? 0 : bytes - PictureHeaderBytes;
  const uint64_t rows = pixels / format.width;
  // The state of c_kur.tga only matters when k1.tga does not open, because k1.tga supplies the
  // arrow pointer afterwards.
  if (name == "c_kur.tga") {
    if (Usable(survey, "k1.tga")) return "nothing shows of it: no pointer is drawn on the logo screen, and the "
                                         "arrow pointer is read again from k1.tga";
    if (bytes == 0) return "with k1.tga unusable too, the arrow pointer is invisible";
    return "with k1.tga unusable too, the arrow pointer shows only its top " + std::to_string(rows) + " rows";
  }
  std::string pointer;
  if (name == "k1.tga") pointer = "the arrow pointer";
  if (name == "k4.tga") pointer = "the hand pointer (over links and the icon)";
  if (name == "kup.tga") pointer = "the scroll-up pointer (over the top strip)";
  if (name == "kdn.tga") pointer = "the scroll-down pointer (over the bottom strip)";
  // The reverse case: what k1.tga fails to overwrite still shows c_kur.tga, provided that one
  // opens. The other pointers have nothing beneath them.
  const bool underlay = name == "k1.tga" && Usable(survey, "c_kur.tga");
  if (bytes == 0) return pointer + (underlay ? " keeps the picture of c_kur.tga" : " is invisible");
  return "only " + std::to_string(rows) + " of the " + std::to_string(format.height) + " rows of " + pointer +
         " are in the file: the rest " + (underlay ? "shows the pixels of c_kur.tga" : "is transparent");
}

std::string ButtonsConsequence(uint64_t bytes) {
  if (bytes == 0) return "no control lights up under the pointer";
  struct Sprite {
    const char* name;
    uint32_t bytes;
  };
  const Sprite sprites[] = {{"left arrow", InterfaceSprites::LeftArrowBytes},
                            {"right arrow", InterfaceSprites::RightArrowBytes},
                            {"scroll-up button", InterfaceSprites::ScrollUpBytes},
                            {"scroll-down button", InterfaceSprites::ScrollDownBytes}};
  // The four sprites lie one after another, so offset is where the current one starts. The first
  // sprite that ends past the file's length is named: a file that stops exactly after the left
  // arrow names the right arrow, of which it has no bytes.
  uint64_t offset = 0;
  for (const Sprite& sprite : sprites) {
    if (bytes < offset + sprite.bytes)
      return std::string("the file ends inside the lit ") + sprite.name +
             ": from there on the lit buttons are transparent where the file has no bytes";
    offset += sprite.bytes;
  }
  // Reached only when the length covers all four sprites.
  return {};
}

std::string IconsConsequence(uint64_t bytes) {
  if (bytes == 0) return "the icon browser shows no icon: all 22 are transparent over the menu picture";
  // With three and a half icons, whole is 3 and next is 4: the message says that icon 4 is partly
  // transparent and icons 5 to 22 are wholly transparent. With exactly 21 icons there is no
  // partial one, and it says "icon 22 is wholly transparent".
  const uint64_t whole = bytes / InterfaceSprites::IconBytes;
  uint64_t next = whole + 1;
  std::string rest;
  if (bytes % InterfaceSprites::IconBytes != 0) {
    rest = "icon " + std::to_string(next) + " is partly transparent";
    ++next;
  }
  // When the partial icon was the last one, next has moved past IconCount and nothing is added.
  // The texts spell out 22, so they must change together with IconCount.
  if (next <= IconCount) {
    rest += rest.empty() ? "" : ", ";
    rest += next == IconCount ? std::string("icon 22 is") : "icons " + std::to_string(next) + " to 22 are";
    rest += " wholly transparent";
  }
  return "the file holds " + Plural(whole, "whole icon", "whole icons") + ": " + rest;
}

std::string FontConsequence(uint64_t bytes) {
  if (bytes == 0) return "the text has no ink: every glyph is empty, and links show only their underline";
  // A glyph takes 16 bytes. For 1000 bytes that is 62 whole glyphs (992 bytes) with 8 bytes over,
  // so codes from 62 on are reported without ink and "that one partly" refers to code 62.
  const uint64_t glyphs = bytes / 16;
  return "only " + std::to_string(glyphs) + " of the 256 glyphs are whole: characters from code " +
         std::to_string(glyphs) + " on have no ink" + (bytes % 16 ? " (that one partly)" : "");
}

// Picks the wording by resource. The two pictures are matched by name before the width test, which
// sends anything else with a width to the pointers. Whatever is left gets the font's text, so a
// new resource without a width needs its own branch above the last line.
std::string ResourceConsequence(const Survey& survey, const ResourceFormat& format, uint64_t bytes) {
  const std::string name = format.name;
  if (name == "vornlogo.sec" || name == "menu.tga") return PictureConsequence(survey, name, bytes);
  if (format.width != 0) return PointerConsequence(survey, format, bytes);
  if (name == "sip.sec") return ButtonsConsequence(bytes);
  if (name == "ico.sec") return IconsConsequence(bytes);
  return FontConsequence(bytes);
}

// Why an entry that exists does not open, and its kind of finding.
std::pair<const char*, std::string> UnusableEntry(const Entry& entry) {
  // The second part of the pair is the start of a sentence; callers append the consequence to it.
  // Both callers deal with a missing entry themselves before asking.
  switch (entry.kind) {
    case EntryKind::kSymlink: return {kind::kNotRegularFile, "a symbolic link, which the reader does not follow"};
    case EntryKind::kDirectory: return {kind::kNotRegularFile, "a directory, not a file"};
    case EntryKind::kOther: return {kind::kNotRegularFile, "not a regular file"};
    case EntryKind::kUnreadable: return {kind::kUnreadableFile, "cannot be opened for reading"};
    default: return {kind::kMissingFile, "missing"};
  }
}

// Walks a finished survey and appends findings to the same report that holds it. Both members are
// references, so the report must outlive the checker, and its survey must be filled before Run.
class Checker {
 public:
  explicit Checker(CheckReport& report) : report_(report), survey_(report.survey) {}

  // Findings are not sorted across files later, so this order is the order of the printed report.
  void Run() {
    const std::vector<ResourceFormat>& formats = ReaderResources();
    for (size_t i = 0; i < formats.size(); ++i) CheckResource(formats[i], survey_.resources[i]);
    for (const SurveyedArticle& a : survey_.articles) CheckArticle(a);
    CheckOrphans();
  }

 private:
  // Returns a reference into the findings vector so that the caller can attach facts. It is good
  // only until the next finding is added, which may move the vector's storage.
  Finding& Add(const char* what, const Entry& entry, std::string message) {
    Finding finding;
    finding.kind = what;
    finding.file = entry.asked;
    // The found name is recorded only when it differs in case, so readers of the report can take
    // an empty one to mean there is nothing to point out.
    if (entry.CaseDiffers()) finding.found = entry.found;
    finding.message = std::move(message);
    report_.findings.push_back(std::move(finding));
    return report_.findings.back();
  }

  void CheckResource(const ResourceFormat& format, const Entry& entry) {
    if (entry.kind == EntryKind::kMissing) {
      Add(kind::kMissingFile, entry, "missing: " + ResourceConsequence(survey_, format, 0));
      return;
    }
    if (!entry.Opens()) {
      const auto [what, why] = UnusableEntry(entry);
      Add(what, entry, why + ": " + ResourceConsequence(survey_, format, 0));
      return;
    }
    // An exact size is the only silent outcome; the contents of a resource are not examined here.
    if (entry.size == format.size) return;
    std::string message = std::to_string(entry.size) + " bytes, not " + std::to_string(format.size) + ": ";
    if (entry.size > format.size) {
      const uint64_t excess = entry.size - format.size;
      // The surplus of a full picture is described as loaded but off screen, that of the other
      // formats as not read at all.
      message += Plural(excess, "byte", "bytes") + " more than the format's, " +
                 (format.size == PictureBytes ? "which land below the visible screen and are never shown"
                                            : "which are never read");
    } else {
      // An empty file that opens passes 0 here and so gets the same consequence as a missing one,
      // though under the kind for a wrong size.
      message += ResourceConsequence(survey_, format, entry.size);
    }
    // Too long and too short are separate kinds because they weigh differently: WeightOf makes the
    // first a note and the second an error.
    Finding& f = Add(entry.size > format.size ? kind::kLongFile : kind::kWrongSize, entry, std::move(message));
    f.facts = {{"size", int64_t(entry.size)}, {"expected", int64_t(format.size)}};
  }

  // Lists the places that open the article, each name once and in the order first met. With six
  // different names it gives the first four followed by "and 2 more".
  std::string Referrers(const SurveyedArticle& a) const {
    std::vector<std::string> names;
    for (const Referrer& r : a.referrers) {
      const std::string name = ReferrerName(r);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::string text;
    for (size_t i = 0; i < names.size() && i < kReferrersNamed; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kReferrersNamed) text += " and " + std::to_string(names.size() - kReferrersNamed) + " more";
    return text;
  }

  void CheckArticle(const SurveyedArticle& a) {
    if (!a.loaded) {
      // Id 0 is the text shown at start-up. Its findings name no referrers and carry no "id" fact,
      // so WeighFindings cannot lower them to a note.
      const std::string shows = a.id == 0 ? "the text panel stays blank after the start-up"
                                          : "opening it shows the article that is on the screen again, from its first row";
      if (a.entry.kind == EntryKind::kMissing) {
        Finding& f = Add(kind::kMissingArticle, a.entry,
                         "missing" + (a.id ? " (opened by " + Referrers(a) + ")" : std::string()) + ": " + shows);
        if (a.id) f.facts = {{"id", a.id}};
      } else {
        const auto [what, why] = UnusableEntry(a.entry);
        Finding& f = Add(what, a.entry, why + ", so the reader takes it for missing: " + shows);
        if (a.id) f.facts = {{"id", a.id}};
      }
      return;
    }
    const ArticleScan& scan = a.scan;
    if (!scan.endMark) Add(kind::kNoEndMark, a.entry, "no end mark \"#\": the text ends at the end of the file");

    // Findings with a position are gathered here first, because the scan delivers them in separate
    // lists, one for each kind, while the report gives them in text order.
    std::vector<Finding> placed;
    // Lines count from 0 here; cell is the place in the layout, if any.
    auto place = [&](const char* what, uint32_t line, uint32_t column, std::optional<uint64_t> cell,
                     std::string message) -> Finding& {
      // Line is raised by one here, but column must already count from 1, with 0 for a finding
      // about the whole line. A cell is split into row and column: with 61 columns, cell 130 gives
      // row 130 / 61 + 1 = 3 and column 130 % 61 + 1 = 9. A row too large for 32 bits is held at
      // the maximum instead of wrapping.
      Finding f;
      f.kind = what;
      f.file = a.entry.asked;
      if (a.entry.CaseDiffers()) f.found = a.entry.found;
      f.line = line + 1;
      f.column = column;
      if (cell) {
        f.row = uint32_t(std::min<uint64_t>(*cell / kColumns + 1, UINT32_MAX));
        f.rowColumn = uint32_t(*cell % kColumns + 1);
      }
      f.message = std::move(message);
      placed.push_back(std::move(f));
      return placed.back();
    };

    for (const LongLine& l : scan.longLines) {
      // A line of 70 characters is reported as 9 more than a row of 61 holds. The shift is a
      // separate figure from the scan, counted in cells of the layout.
      std::string message = std::to_string(l.characters) + " characters, " +
                            std::to_string(l.characters - kColumns) + " more than a row holds: every later row shifts by " +
                            Plural(l.shift, "cell", "cells");
      if (l.lineFeeds)
        message += "; " + Plural(l.lineFeeds, "line feed", "line feeds") +
                   " in it end no line, since only a carriage return does";
      Finding& f = place(kind::kLongLine, l.line, 0, l.firstCell, std::move(message));
      f.facts = {{"characters", l.characters}, {"shift", int64_t(l.shift)}};
    }
    for (const LostByte& l : scan.lostBytes) {
      // Has no cell, since a dropped byte takes no place in the layout, and no column, so it
      // applies to the line as a whole.
      Finding& f = place(kind::kLostByte, l.line, 0, std::nullopt,
                         "ends with a carriage return that no line feed follows: the " + ByteName(l.byte) +
                             " after it is dropped");
      f.facts = {{"byte", l.byte}};
    }
    for (const StrayMarker& s : scan.strayMarkers) {
      Finding& f = place(kind::kMarkerOutOfRange, s.line, s.column + 1, s.cell,
                         "byte " + std::to_string(s.byte) + " is no link marker (links name the articles " +
                             std::to_string(article::FirstArticleId) + " to " +
                             std::to_string(article::LastArticleId) + "): the reader shows it as a character");
      f.facts = {{"byte", s.byte}};
    }
    for (const LinkPlace& link : a.links) {
      // Only links whose target does not open are reported, one finding for each link; the
      // target's own absence is a separate finding under its article.
      if (survey_.Opens(link.target)) continue;
      const SurveyedArticle* target = survey_.Find(link.target);
      // A target that the survey does not know at all counts as missing, the same as one whose
      // file was not found.
      const bool missing = target == nullptr || target->entry.kind == EntryKind::kMissing;
      Finding& f = place(kind::kAbsentLink, link.line, link.column + 1,
                         uint64_t(link.row) * kColumns + link.rowColumn,
                         "link to " + std::to_string(link.target) + ": " + ArticleFileName(link.target) +
                             (missing ? " is missing" : " does not open"));
      f.facts = {{"id", link.target}, {"length", link.length}};
    }
    // Findings without a column (0) come first on their line. The sort is stable, so those at the
    // same place keep the order in which they were gathered: long lines, lost bytes, stray
    // markers, links.
    std::stable_sort(placed.begin(), placed.end(), [](const Finding& x, const Finding& y) {
      return std::pair(x.line, x.column) < std::pair(y.line, y.column);
    });
    for (Finding& f : placed) report_.findings.push_back(std::move(f));

    // The scan's totals can exceed the entries it lists; the difference goes into one summary
    // finding. The totals must not be smaller than the lists, or the unsigned subtraction would
    // wrap.
    More(a, kind::kLongLine, scan.longLineCount - scan.longLines.size(), "lines longer than 61 characters");
    More(a, kind::kLostByte, scan.lostByteCount - scan.lostBytes.size(),
         "bytes dropped after a carriage return");
    More(a, kind::kMarkerOutOfRange, scan.strayMarkerCount - scan.strayMarkers.size(),
         "bytes above the link markers");

    // Set when some line falls beyond the text store. The row given is the first one not shown,
    // and the line is the one in the file where the loss begins, counted from 1.
    if (scan.firstLineLost) {
      std::string message = "the text fills " + std::to_string(scan.Rows()) + " rows, the text store holds " +
                            std::to_string(article::TextStoreRows) + ": from row " +
                            std::to_string(article::TextStoreRows + 1) + " on nothing is shown";
      if (scan.linksPastStore) message += ", " + Plural(scan.linksPastStore, "link", "links") + " included";
      Finding f;
      f.kind = kind::kTooManyRows;
      f.file = a.entry.asked;
      if (a.entry.CaseDiffers()) f.found = a.entry.found;
      f.line = *scan.firstLineLost + 1;
      f.row = article::TextStoreRows + 1;
      f.message = std::move(message);
      f.facts = {{"rows", int64_t(scan.Rows())}, {"storeRows", article::TextStoreRows}};
      report_.findings.push_back(std::move(f));
    }
    CheckReach(a);
  }

  // Text that long lines push below the last row the scroll controls reach.
  void CheckReach(const SurveyedArticle& a) {
    const uint64_t lastShown = uint64_t(HighestTopLine(a.lastTopLine)) + article::PageRows - 1;
    const uint64_t firstHidden = (lastShown + 1) * kColumns;
    if (firstHidden >= StoreCells) return;  // the store's own end comes first
    uint64_t lastTextRow = 0;
    std::optional<std::pair<uint32_t, uint64_t>> first;  // line, cell
    for (size_t line = 0; line < a.scan.lineStarts.size(); ++line) {
      const auto [start, characters] = a.scan.lineStarts[line];
      // An empty line has no character that could be hidden, so it neither extends the range nor
      // starts it.
      if (characters == 0) continue;
      const uint64_t end = std::min<uint64_t>(start + characters, StoreCells);  // past the last character
      // After the cut to the store's size, a line that starts at or past its end has nothing left;
      // CheckArticle reports such text as too many rows.
      if (end <= start) continue;
      lastTextRow = std::max(lastTextRow, (end - 1) / kColumns);
      // A line may begin in view and run out of it, so the position is the later of its start and
      // the first hidden cell. With 1830 as that cell, a line at 1800 with 100 characters is
      // reported from cell 1830: column 31 of the line, row 31, column 1 of the row. Its last
      // character, cell 1899, makes row 32 the last with text.
      if (!first && end > firstHidden) first = {uint32_t(line), std::max(start, firstHidden)};
    }
    if (!first) return;
    const auto [line, cell] = *first;
    Finding f;
    f.kind = kind::kRowsOutOfReach;
    f.file = a.entry.asked;
    if (a.entry.CaseDiffers()) f.found = a.entry.found;
    f.line = line + 1;
    f.column = uint32_t(cell - a.scan.lineStarts[line].first + 1);
    f.row = uint32_t(cell / kColumns + 1);
    f.rowColumn = uint32_t(cell % kColumns + 1);
    f.message = "rows " + std::to_string(lastShown + 2) + " to " + std::to_string(lastTextRow + 1) +
                " hold text that the scroll controls never reach: with " +
                Plural(a.scan.lineBreaks, "line break", "line breaks") + " the view ends at row " +
                std::to_string(lastShown + 1) + ", and the long lines push the text further down";
    f.facts = {{"lastTopLine", a.lastTopLine}, {"lastRowShown", int64_t(lastShown + 1)}};
    report_.findings.push_back(std::move(f));
  }

  // Stands for all the unlisted cases of one kind. Setting count makes the totals include each of
  // them, although the list gains a single entry.
  void More(const SurveyedArticle& a, const char* what, uint64_t more, const char* things) {
    if (more == 0) return;
    Finding& f = Add(what, a.entry, "and " + std::to_string(more) + " more " + things + ", not listed");
    f.count = more;
  }

  void CheckOrphans() {
    for (const std::string& name : survey_.orphans) {
      // Add needs an Entry, so one is made up from the directory name, with asked and found the
      // same.
      Entry entry;
      entry.asked = name;
      entry.found = name;
      const article::ArticleId id = ArticleIdOfName(name);
      std::string message;
      // Three reasons are told apart: the name is no article's; the name belongs to an article for
      // which the reader found another file; or the article is simply never linked to.
      if (id == 0) {
        message = "no link can open it: articles are named " + ArticleFileName(article::FirstArticleId) +
                  " to " + ArticleFileName(article::LastArticleId) + ", without leading zeros";
      } else if (const SurveyedArticle* a = survey_.Find(id); a && !a->entry.found.empty()) {
        message = "the reader opens " + a->entry.found + " for " + a->name + " instead";
      } else {
        message = "nothing that the reader reaches links to it";
      }
      Finding& f = Add(kind::kOrphanArticle, entry, std::move(message));
      // An id of 0 means the name gave none, so no fact is written.
      if (id) f.facts = {{"id", id}};
    }
  }

  CheckReport& report_;
  const Survey& survey_;
};

// Lowers what the options say is known to a note.
void WeighFindings(CheckReport& report, const CheckOptions& options) {
  // Each finding first gets the weight of its kind, then may be lowered. This has to run after the
  // last finding is added and before the counts are taken.
  for (Finding& f : report.findings) {
    f.weight = WeightOf(f.kind);
    // Only absence can be excused. An article that exists but cannot be opened keeps its error
    // even when its id was given as absent.
    if (f.kind != kind::kMissingArticle && f.kind != kind::kAbsentLink) continue;
    for (const auto& [key, value] : f.facts) {
      if (key != "id") continue;
      // For a missing article the fact is its own id, for a link the id of its target, so one
      // --absent covers both the article and each link to it. Giving the same id twice changes
      // nothing.
      if (std::find(options.knownAbsent.begin(), options.knownAbsent.end(), value) == options.knownAbsent.end())
        continue;
      f.weight = Weight::kNote;
      f.message += " (known to be absent)";
    }
  }
}

std::string Place(const Finding& f) {
  if (f.file.empty()) return "the texts";
  std::string text = f.file;
  if (!f.found.empty()) text += " (found as " + f.found + ")";
  if (f.line) {
    text += " line " + std::to_string(f.line);
    if (f.column) text += ", column " + std::to_string(f.column);
  }
  if (f.row) {
    text += f.line ? " (row " : " row ";
    text += std::to_string(f.row);
    if (f.rowColumn) text += ", column " + std::to_string(f.rowColumn);
    if (f.line) text += ")";
  }
  return text;
}

}  // namespace

std::string_view WeightName(Weight weight) {
  switch (weight) {
    case Weight::kError: return "error";
    case Weight::kWarning: return "warning";
    case Weight::kNote: return "note";
  }
  // Reached only for a value outside the enumeration, which then reads as the gravest weight.
  return "error";
}

// Compares the text of the kinds, not their addresses. A kind that is not in the table weighs as
// an error, so a new one makes the check fail until it is given a row here.
Weight WeightOf(std::string_view what) {
  struct Weighed {
    const char* kind;
    Weight weight;
  };
  static constexpr Weighed kWeights[] = {
      {kind::kMissingFile, Weight::kError},         {kind::kNotRegularFile, Weight::kError},
      {kind::kUnreadableFile, Weight::kError},      {kind::kWrongSize, Weight::kError},
      {kind::kMissingArticle, Weight::kError},      {kind::kTooManyRows, Weight::kError},
      {kind::kRowsOutOfReach, Weight::kError},      {kind::kAbsentLink, Weight::kError},
      {kind::kNoEndMark, Weight::kWarning},         {kind::kLongLine, Weight::kWarning},
      {kind::kLostByte, Weight::kWarning},          {kind::kLongFile, Weight::kNote},
      {kind::kMarkerOutOfRange, Weight::kNote},     {kind::kOrphanArticle, Weight::kNote},
      {kind::kUncertainCodePage, Weight::kNote},
  };
  for (const Weighed& w : kWeights)
    if (what == w.kind) return w.weight;
  return Weight::kError;
}

bool CheckReport::Fails(bool strict) const {
  // Uses the tallies rather than the findings, so it gives a true answer only once CheckMagazine
  // has filled them.
  return Count(Weight::kError) + Count(Weight::kWarning) > 0 || (strict && Count(Weight::kNote) > 0);
}

uint64_t CheckReport::FindingCount() const {
  uint64_t n = 0;
  // Adds up counts, not list entries, so the total can be larger than findings.size() when a
  // summary finding stands for several.
  for (const auto& [k, count] : byKind) n += count;
  return n;
}

CheckReport CheckMagazine(const std::filesystem::path& directory, const CheckOptions& options) {
  return CheckMagazine(emu::DirectorySource(directory), options);
}

CheckReport CheckMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, const CheckOptions& options) {
  CheckReport report;
  report.directory = magazine->Path();
  // Must come before the checker and the code page guess, as both work from the survey.
  report.survey = SurveyMagazine(magazine, false);
  Checker(report).Run();
  report.codePage = GuessMagazineCodePage(report.survey);
  // A rival means that the guess is not settled. The finding has no file, so it is shown as being
  // about the texts.
  if (report.codePage.rival) {
    Finding f;
    f.kind = kind::kUncertainCodePage;
    f.message = "the code page is uncertain: " + GuessWarning(report.codePage) +
                "; folio-export decodes the texts right only when told the code page with --codepage";
    report.findings.push_back(std::move(f));
  }
  WeighFindings(report, options);
  for (const Finding& f : report.findings) {
    report.byKind[f.kind] += f.count;
    // The weight's numeric value is the index, so byWeight needs a slot for each value of Weight.
    report.byWeight[size_t(f.weight)] += f.count;
  }
  for (const SurveyedArticle& a : report.survey.articles) {
    // Counts each article in the survey, the start-up text with id 0 included; missing is later
    // derived as reachable minus present.
    ++report.reachable;
    if (a.loaded) ++report.present;
  }
  report.orphans = report.survey.orphans;
  return report;
}

std::string FormatText(const CheckReport& report) {
  std::string out;
  // File names and messages may hold characters from the magazine itself, so both pass through
  // Printable before they reach the terminal. FormatJson hands them to the writer as they are.
  for (const Finding& f : report.findings)
    out += Printable(Place(f)) + ": " + std::string(WeightName(f.weight)) + ": " + Printable(f.message) + "\n";
  out += "code page: " + DescribeGuess(report.codePage) + "\n";
  out += "summary: " + Plural(report.reachable, "article", "articles") + " reachable (" +
         std::to_string(report.present) + " present, " + std::to_string(report.reachable - report.present) +
         " missing), " + std::to_string(report.orphans.size()) + " in the directory that nothing links to; ";
  const uint64_t total = report.FindingCount();
  // The summary ends early here; otherwise it would go on to a breakdown with nothing in it.
  if (total == 0) {
    out += "no findings\n";
    return out;
  }
  out += Plural(total, "finding", "findings") + " (" + Plural(report.Count(Weight::kError), "error", "errors") +
         ", " + Plural(report.Count(Weight::kWarning), "warning", "warnings") + ", " +
         Plural(report.Count(Weight::kNote), "note", "notes") + "):";
  bool first = true;
  for (const auto& [k, count] : report.byKind) {
    out += (first ? " " : ", ") + std::to_string(count) + " " + k;
    first = false;
  }
  out += "\n";
  return out;
}

// Writes the whole report as one object. Each Key must be followed by exactly one value, which is
// why the conditional lines below write null in their other branch instead of writing nothing.
// Positions that count from 0 in the survey are raised by one, to agree with those in the
// findings.
std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key("directory").String(report.directory.string());

  json.Key("resources").BeginArray();
  const std::vector<ResourceFormat>& formats = ReaderResources();
  for (size_t i = 0; i < formats.size(); ++i) {
    const Entry& e = report.survey.resources[i];
    json.BeginObject().Key("name").String(e.asked);
    json.Key("found");
    e.found.empty() ? json.Null() : json.String(e.found);
    json.Key("opens").Bool(e.Opens());
    json.Key("size");
    // Null marks a resource that does not open, which keeps it apart from an empty file of size 0.
    e.Opens() ? json.Number(int64_t(e.size)) : json.Null();
    json.Key("expected").Number(formats[i].size);
    json.EndObject();
  }
  json.EndArray();

  json.Key("articles").BeginArray();
  for (const SurveyedArticle& a : report.survey.articles) {
    json.BeginObject().Key("name").String(a.name);
    json.Key("id");
    a.id ? json.Number(a.id) : json.Null();
    json.Key("found");
    a.entry.found.empty() ? json.Null() : json.String(a.entry.found);
    json.Key("opens").Bool(a.loaded);
    json.Key("referrers").BeginArray();
    // Drops repeated names as Referrers does, but lists all of them, without the limit used in
    // messages.
    std::set<std::string> named;
    for (const Referrer& r : a.referrers)
      if (named.insert(ReferrerName(r)).second) json.String(ReferrerName(r));
    json.EndArray();
    // The scan's results are written only for an article that was loaded; for others these keys
    // are left out.
    if (a.loaded) {
      json.Key("endMark").Bool(a.scan.endMark);
      json.Key("lineBreaks").Number(a.scan.lineBreaks);
      json.Key("rows").Number(int64_t(a.scan.Rows()));
      json.Key("lastTopLine").Number(a.lastTopLine);
      json.Key("links").BeginArray();
      for (const LinkPlace& l : a.links) {
        json.BeginObject().Key("target").Number(l.target);
        json.Key("row").Number(l.row + 1).Key("column").Number(l.rowColumn + 1);
        json.Key("length").Number(l.length);
        json.Key("line").Number(l.line + 1).Key("lineColumn").Number(l.column + 1);
        json.Key("targetOpens").Bool(report.survey.Opens(l.target));
        json.EndObject();
      }
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();

  json.Key("orphans").BeginArray();
  for (const std::string& name : report.orphans) json.String(name);
  json.EndArray();

  const CodePageGuess& guess = report.codePage;
  json.Key("codePage").BeginObject();
  json.Key("name").String(std::string(CodePageName(guess.page)));
  json.Key("language");
  guess.language == Language::kUnknown ? json.Null() : json.String(std::string(LanguageTag(guess.language)));
  json.Key("evidence").Number(guess.evidence);
  json.Key("percent").BeginObject();
  // Each share is rounded by itself, 0.954 to 95 for instance, so the percentages need not add up
  // to 100.
  for (size_t p = 0; p < CodePageCount; ++p)
    json.Key(std::string(CodePageName(KnownCodePages[p]))).Number(std::llround(guess.likelihood[p] * 100));
  json.EndObject();
  json.Key("rival");
  guess.rival ? json.String(std::string(CodePageName(*guess.rival))) : json.Null();
  json.EndObject();

  json.Key("findings").BeginArray();
  for (const Finding& f : report.findings) {
    json.BeginObject().Key("kind").String(f.kind).Key("weight").String(std::string(WeightName(f.weight)));
    // Optional fields are left out when empty or zero, unlike the nulls in the sections above.
    if (!f.file.empty()) json.Key("file").String(f.file);
    if (!f.found.empty()) json.Key("found").String(f.found);
    if (f.line) json.Key("line").Number(f.line);
    if (f.column) json.Key("column").Number(f.column);
    if (f.row) json.Key("row").Number(f.row);
    if (f.rowColumn) json.Key("rowColumn").Number(f.rowColumn);
    // Facts become keys of the finding itself, so a fact must not be named like one of the fixed
    // keys, such as "line" or "count".
    for (const auto& [key, value] : f.facts) json.Key(key).Number(value);
    // A missing count means 1.
    if (f.count != 1) json.Key("count").Number(int64_t(f.count));
    json.Key("message").String(f.message);
    json.EndObject();
  }
  json.EndArray();

  json.Key("summary").BeginObject();
  json.Key("reachable").Number(report.reachable);
  json.Key("present").Number(report.present);
  json.Key("missing").Number(report.reachable - report.present);
  json.Key("orphans").Number(int64_t(report.orphans.size()));
  json.Key("findings").Number(int64_t(report.FindingCount()));
  json.Key("byWeight").BeginObject();
  // All three weights are written even when zero, whereas byKind below holds only the kinds that
  // occurred.
  for (const Weight w : {Weight::kError, Weight::kWarning, Weight::kNote})
    json.Key(std::string(WeightName(w))).Number(int64_t(report.Count(w)));
  json.EndObject();
  json.Key("byKind").BeginObject();
  for (const auto& [k, count] : report.byKind) json.Key(k).Number(int64_t(count));
  json.EndObject();
  json.EndObject();

  json.EndObject();
  return json.Text();
}

}  // namespace folio::archive
