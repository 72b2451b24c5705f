/*
 * Surveys a magazine by following links from the editorial and the icons' articles until no new
 * article turns up. Each article that opens is read twice: a byte pass over the file gives lines
 * and file positions, and the reader's own text store on an emulated PC gives the links as they
 * lie on the page. The two are joined by page cell before the links are followed. Files named like
 * articles that the walk never found become orphans. The code page guess later merges the evidence
 * gathered from each article during the byte pass.
 */
#include "tools/common/archive_magazine.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <set>

#include "app/app.h"
#include "platform/emu/machine.h"

namespace folio::archive {

namespace {

constexpr const char* kArticlePrefix = app::ArticleFilePrefix;

// A host that nobody watches: no console, no input.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The reader's text store on an emulated PC over the magazine directory.
class StoreMachine {
 public:
  // The members are built in the order of their declaration, each from the one before it: host,
  // PC, services, store. Reordering the fields would hand a constructor something not yet built.
  explicit StoreMachine(const std::shared_ptr<emu::MagazineSource>& magazine)
      : pc_(Config(magazine), host_), services_(pc_.Services()), store_(services_) {
    store_.OpenTextStore();
  }

  // Loads an article as the reader does and takes the link places from the
  // store's cells.
  void Load(std::string_view name, int16_t& lastTopLine, std::vector<LinkPlace>& links) {
    store_.LoadArticle(name);
    lastTopLine = store_.LastTopLine();
    // The store's pages are copied into one flat, zeroed buffer, so that a cell's number alone
    // gives its offset and a run of cells may cross a page boundary.
    std::vector<uint8_t> bytes(article::TextStoreBytes);
    const uint32_t pageBytes = platform::ExpandedMemory::kPageBytes;
    for (uint16_t page = 0; page < article::TextStorePages; ++page) {
      const std::span<uint8_t> logical = pc_.LogicalPage(store_.Handle(), page);
      std::memcpy(bytes.data() + page * pageBytes, logical.data(), std::min<size_t>(logical.size(), pageBytes));
    }
    links.clear();
    for (uint32_t cell = 0; cell < StoreCells; ++cell) {
      // A cell takes two bytes and the first is its link target, 0 for plain text.
      const uint8_t target = bytes[2 * cell];
      if (target == 0) continue;
      const uint32_t row = cell / article::PageColumns, col = cell % article::PageColumns;
      LinkPlace* last = links.empty() ? nullptr : &links.back();
      // Neighbouring cells of one target grow into one place: target 5 in columns 10 to 14 of a
      // row gives column 10, length 5. A link that runs on into the next row gives a second place
      // there.
      if (last && last->target == target && last->row == row && last->rowColumn + last->length == col)
        ++last->length;
      else
        links.push_back({target, row, col, 1, 0, 0});
    }
  }

 private:
  static emu::MachineConfig Config(const std::shared_ptr<emu::MagazineSource>& magazine) {
    emu::MachineConfig config;
    config.source = magazine;
    return config;
  }

  emu::Host host_;  // quiet
  emu::EmulatedPc pc_;
  platform::Platform services_;
  article::TextStore store_;
};

ArticleScan ScanFile(emu::MagazineSource& magazine, const Entry& entry, bool keepText, CodePageGuesser& text) {
  // The reader's own bound: what lies past it is the end of the file.
  ArticleScanner scanner(keepText);
  uint64_t left = article::ArticleByteLimit;
  ReadBlocks(magazine, entry, [&](std::span<const uint8_t> block) {
    // Only what is left of the limit is taken: with 100 bytes left, a block of 512 is cut to 100
    // and the lambda then stops the reading. The guesser and the scanner get the same bytes.
    const std::span<const uint8_t> taken = block.first(std::min<uint64_t>(block.size(), left));
    left -= taken.size();
    text.FeedArticle(taken);
    return scanner.Feed(taken) && left > 0;
  });
  text.EndArticle();
  return scanner.Finish();
}

// Gives each of the store's link places its place in the file, from the
// byte pass's places at the same cells.
void JoinFilePlaces(std::vector<LinkPlace>& links, const std::vector<LinkPlace>& scanned) {
  std::map<std::pair<uint32_t, uint32_t>, const LinkPlace*> byCell;
  for (const LinkPlace& place : scanned) byCell[{place.row, place.rowColumn}] = &place;
  for (LinkPlace& place : links) {
    const auto found = byCell.find({place.row, place.rowColumn});
    if (found == byCell.end()) continue;
    place.line = found->second->line;
    place.column = found->second->column;
  }
}

// "clanek." and digits, in any letter case.
bool NamedLikeArticle(std::string_view name) {
  const std::string_view prefix(kArticlePrefix);
  if (name.size() <= prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(name[i]) != prefix[i]) return false;
  // Any number of digits will do here, unlike in ArticleIdOfName: "clanek.0007" counts as named
  // like an article although it has no valid id.
  for (const char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string ArticleFileName(article::ArticleId id) { return kArticlePrefix + std::to_string(id); }

// Returns 0 for a name that is not exactly the prefix and an id in range. "CLANEK.12" gives 1,
// then 1 * 10 + 2 = 12; "clanek.012" fails on its leading zero and "clanek.1234" on its length.
article::ArticleId ArticleIdOfName(std::string_view name) {
  const std::string_view prefix(kArticlePrefix);
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) return 0;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(name[i]) != prefix[i]) return 0;
  const std::string_view digits = name.substr(prefix.size());
  if (digits[0] == '0') return 0;
  uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint32_t(c - '0');
  }
  if (value < article::FirstArticleId || value > article::LastArticleId) return 0;
  return article::ArticleId(value);
}

// The order matters: the survey stores its entries in this order and the JSON report pairs the two
// lists by index. The pointer pictures count one byte per pixel after the header.
const std::vector<ResourceFormat>& ReaderResources() {
  using article::InterfaceSprites;
  constexpr uint16_t w = app::PointerWidth, h = app::PointerHeight;
  constexpr uint16_t sw = app::ScrollPointerWidth, sh = app::ScrollPointerHeight;
  static const std::vector<ResourceFormat> resources = {
      {"c_kur.tga", PictureHeaderBytes + w * h, w, h},
      {"vornlogo.sec", PictureBytes, 0, 0},
      {"k1.tga", PictureHeaderBytes + w * h, w, h},
      {"k4.tga", PictureHeaderBytes + w * h, w, h},
      {"kup.tga", PictureHeaderBytes + sw * sh, sw, sh},
      {"kdn.tga", PictureHeaderBytes + sw * sh, sw, sh},
      {"menu.tga", PictureBytes, 0, 0},
      {"sip.sec",
       InterfaceSprites::LeftArrowBytes + InterfaceSprites::RightArrowBytes + InterfaceSprites::ScrollUpBytes +
           InterfaceSprites::ScrollDownBytes,
       0, 0},
      {"ico.sec", uint32_t(InterfaceSprites::IconCount) * InterfaceSprites::IconBytes, 0, 0},
      {"vorn.fnt", 4096, 0, 0},
  };
  return resources;
}

// Id 0 finds the editorial. The pointer leads into the articles vector, so it holds only until
// that vector changes.
const SurveyedArticle* Survey::Find(article::ArticleId id) const {
  for (const SurveyedArticle& a : articles)
    if (a.id == id) return &a;
  return nullptr;
}

bool Survey::Opens(article::ArticleId id) const {
  const SurveyedArticle* a = Find(id);
  return a != nullptr && a->loaded;
}

CodePageGuess GuessMagazineCodePage(const Survey& survey) {
  CodePageGuesser guesser;
  for (const SurveyedArticle& a : survey.articles)
    if (a.loaded) guesser.Merge(a.text);
  return guesser.Guess();
}

std::string ReferrerName(const Referrer& referrer) {
  switch (referrer.kind) {
    case Referrer::Kind::kStartUp: return "the start-up";
    case Referrer::Kind::kIcon: return "icon " + std::to_string(referrer.icon);
    case Referrer::Kind::kLink: return referrer.from == 0 ? std::string(EditorialName) : ArticleFileName(referrer.from);
  }
  return {};
}

Survey SurveyMagazine(const std::filesystem::path& directory, bool keepText) {
  return SurveyMagazine(emu::DirectorySource(directory), keepText);
}

Survey SurveyMagazine(const std::shared_ptr<emu::MagazineSource>& magazine, bool keepText) {
  Survey survey;
  survey.directory = magazine->Path();
  for (const ResourceFormat& format : ReaderResources()) survey.resources.push_back(LookUp(*magazine, format.name));

  StoreMachine machine(magazine);
  // Index 0 of `byId` is the editorial.
  std::map<uint16_t, SurveyedArticle> byId;
  std::deque<uint16_t> queue;
  // Records every referrer, but queues an article only the first time it is reached. That ends the
  // walk when articles link to each other in a circle.
  auto reach = [&](uint16_t id, const Referrer& referrer) {
    auto [it, fresh] = byId.try_emplace(id);
    it->second.referrers.push_back(referrer);
    if (!fresh) return;
    it->second.id = article::ArticleId(id);
    it->second.name = id == 0 ? std::string(EditorialName) : ArticleFileName(article::ArticleId(id));
    queue.push_back(id);
  };
  reach(0, Referrer{});
  for (uint16_t icon = 1; icon <= IconCount; ++icon) reach(IconArticle(icon), Referrer{Referrer::Kind::kIcon, icon, 0, LinkPlace{}});

  while (!queue.empty()) {
    const uint16_t id = queue.front();
    queue.pop_front();
    // The reference stays valid while reach() adds articles below, because inserting into a
    // std::map does not move its elements.
    SurveyedArticle& a = byId[id];
    a.entry = LookUp(*magazine, a.name);
    // An article that does not open stays in the map with its referrers and loaded still false, so
    // the survey lists it as well.
    if (!a.entry.Opens()) continue;
    a.loaded = true;
    a.scan = ScanFile(*magazine, a.entry, keepText, a.text);
    machine.Load(a.name, a.lastTopLine, a.links);
    // This has to come before the loop below, which copies each place into a referrer; otherwise
    // the referrers would carry no file position.
    JoinFilePlaces(a.links, a.scan.links);
    for (const LinkPlace& place : a.links) {
      Referrer referrer{Referrer::Kind::kLink, 0, article::ArticleId(id), place};
      reach(place.target, referrer);
    }
  }

  std::set<std::string> opened;
  for (auto& [id, a] : byId) {
    // Taken before the move below empties the entry. The name found is kept, not the one asked
    // for: a lone "CLANEK.5" serves article 5 and is no orphan, but beside an exact "clanek.5" it
    // is one.
    if (!a.entry.found.empty()) opened.insert(a.entry.found);
    survey.articles.push_back(std::move(a));
  }
  for (const std::string& name : ListNames(*magazine)) {
    if (opened.count(name)) continue;
    if (NamedLikeArticle(name)) survey.orphans.push_back(name);
  }
  return survey;
}

}  // namespace folio::archive
