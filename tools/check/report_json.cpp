/*
 * Turns a finished check report into one JSON object: resources, articles, orphans, the code page
 * guess, findings and a closing summary. A single JsonWriter passes through the sections in turn,
 * so keys appear in the order of the calls and each Begin needs its End before the next section
 * starts. Link places from the survey count from 0 and gain 1 here, while a finding's places are
 * written as they stand, with 0 meaning none.
 */
#include <cmath>
#include <set>

#include "tools/check/check_report.h"
#include "tools/common/archive_json.h"

namespace folio::archive {

std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key("directory").String(report.directory.string());

  json.Key("resources").BeginArray();
  const std::vector<ResourceFormat>& formats = ReaderResources();
  for (size_t i = 0; i < formats.size(); ++i) {
    // The survey fills its resources by walking ReaderResources() in order, so one index serves
    // both lists. A change of order in only one of them would pair a file with another's expected
    // size.
    const Entry& e = report.survey.resources[i];
    json.BeginObject().Key("name").String(e.asked);
    json.Key("found");
    e.found.empty() ? json.Null() : json.String(e.found);
    json.Key("opens").Bool(e.Opens());
    json.Key("size");
    // LookUp also records a size for a regular file that fails to open, so the size is held back
    // unless the file opens.
    e.Opens() ? json.Number(int64_t(e.size)) : json.Null();
    json.Key("expected").Number(formats[i].size);
    json.EndObject();
  }
  json.EndArray();

  json.Key("articles").BeginArray();
  for (const SurveyedArticle& a : report.survey.articles) {
    json.BeginObject().Key("name").String(a.name);
    json.Key("id");
    // The editorial has id 0, which is written as null.
    a.id ? json.Number(a.id) : json.Null();
    json.Key("found");
    a.entry.found.empty() ? json.Null() : json.String(a.entry.found);
    json.Key("opens").Bool(a.loaded);
    json.Key("referrers").BeginArray();
    std::set<std::string> named;
    // An article that links here three times is three referrers under one name; the set lets that
    // name through once.
    for (const Referrer& r : a.referrers)
      if (named.insert(ReferrerName(r)).second) json.String(ReferrerName(r));
    json.EndArray();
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
  // Each share is rounded by itself, 0.994 giving 99, so the percentages need not add up to 100.
  for (size_t p = 0; p < CodePageCount; ++p)
    json.Key(std::string(CodePageName(KnownCodePages[p]))).Number(std::llround(guess.likelihood[p] * 100));
  json.EndObject();
  json.Key("rival");
  guess.rival ? json.String(std::string(CodePageName(*guess.rival))) : json.Null();
  json.EndObject();

  json.Key("findings").BeginArray();
  for (const Finding& f : report.findings) {
    json.BeginObject().Key("kind").String(f.kind).Key("weight").String(std::string(WeightName(f.weight)));
    if (!f.file.empty()) json.Key("file").String(f.file);
    if (!f.found.empty()) json.Key("found").String(f.found);
    if (f.line) json.Key("line").Number(f.line);
    if (f.column) json.Key("column").Number(f.column);
    if (f.row) json.Key("row").Number(f.row);
    if (f.rowColumn) json.Key("rowColumn").Number(f.rowColumn);
    // Facts become members of the finding itself, beside the fixed keys. The writer does not look
    // for repeated keys, so a fact's key has to differ from those.
    for (const auto& [key, value] : f.facts) json.Key(key).Number(value);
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
  // A weight without findings is still written, with count 0.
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
