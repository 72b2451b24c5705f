// Fixture magazines for the archive tools: a clean one, whose every
// resource and reachable article is whole, and a damaged one with one fault
// of each kind that folio-check reports, both built on the shared fixture.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::archive::test {

using folio::test::ArticleText;

// The editorial links to clanek.200 ("\xC8" is the marker 200), and every
// icon's article and clanek.200 exist.
inline void WriteCleanMagazine(const std::filesystem::path& dir) {
  folio::test::WriteFixtureMagazine(
      dir, ArticleText({"Editorial", std::string("see \xC8the story") + '\0' + " here", "the end"}));
  for (int id = 176; id <= 197; ++id)
    folio::test::WriteFile(dir / ("clanek." + std::to_string(id)),
                           ArticleText({"Article " + std::to_string(id), "back to \xB0" "clanek 176"}));
  folio::test::WriteFile(dir / "clanek.200", ArticleText({"The story", "is short."}));
}

// One fault of each kind, on the clean magazine.
inline void WriteDamagedMagazine(const std::filesystem::path& dir) {
  WriteCleanMagazine(dir);
  // The editorial links to the absent 220 ("\xDC") at line 2, column 5.
  folio::test::WriteFile(dir / "uvodnik.txt",
                         ArticleText({"Editorial", std::string("see \xDCthe end") + '\0' + " of it",
                                  std::string("and \xC8the story") + '\0'}));
  std::filesystem::remove(dir / "kup.tga");
  std::filesystem::resize_file(dir / "menu.tga", 786 + 640 * 100 + 5);
  std::filesystem::rename(dir / "kdn.tga", dir / "KDN.TGA");
  std::filesystem::resize_file(dir / "KDN.TGA", 786 + 25 * 10);
  std::filesystem::remove(dir / "k4.tga");
  std::filesystem::create_directory(dir / "k4.tga");
  std::filesystem::rename(dir / "sip.sec", dir / "sip.real");
  std::filesystem::create_symlink("sip.real", dir / "sip.sec");
  std::filesystem::remove(dir / "clanek.185");
  folio::test::WriteFile(dir / "clanek.176", "Article\r\nwith no end mark\r\n");
  folio::test::WriteFile(dir / "clanek.177", ArticleText({"first", "second", std::string(64, 'y'), "last"}));
  folio::test::WriteFile(dir / "clanek.178", "one\rtwo\r\n#");
  std::vector<std::string> many(600, "l");
  folio::test::WriteFile(dir / "clanek.179", ArticleText(many));
  folio::test::WriteFile(dir / "clanek.180", ArticleText({std::string(1700, 'x'), std::string(1700, 'z')}));
  folio::test::WriteFile(dir / "clanek.181", ArticleText({"ab\xE6" "c"}));
  folio::test::WriteFile(dir / "clanek.215", ArticleText({"nobody links here"}));
}

}  // namespace folio::archive::test
