// The hostile-input runs' magazine and the checks that it stays readable:
// the fixture magazine with two articles behind the first two icons, the
// script that opens both and dumps the screen after each, and the text panel
// of a dump compared with the cells an article gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace folio::test::hostile {

inline constexpr uint32_t kScreenBytes = 640 * 480;
inline constexpr uint32_t kDumpBytes = kScreenBytes + 768;
inline constexpr uint32_t kColumns = 61;
inline constexpr uint32_t kRows = 27;

// The two articles behind icons 1 and 2; each begins with a link, 176's to
// 177 and 177's to 178, so the pointer resting on the first cell leaves the
// link's id in "aa.aa".
inline std::string Article176() { return "\xb1" "Article 176" + std::string(1, '\0') + " first row\r\nits second row\r\n#"; }
inline std::string Article177() { return "\xb2" "Article 177" + std::string(1, '\0') + " first row\r\nits second row\r\n#"; }
inline constexpr uint8_t kLinkOf177 = 178;

inline void WriteReadableMagazine(const std::filesystem::path& dir) {
  WriteFixtureMagazine(dir, "The editorial\r\n\xe2" "a link to nowhere" + std::string(1, '\0') + "\r\n#");
  WriteFile(dir / "clanek.176", Article176());
  WriteFile(dir / "clanek.177", Article177());
}

// Every resource the reader reads, and the result file it writes.
inline const std::vector<std::string>& ResourceNames() {
  static const std::vector<std::string> names = {
      "vornlogo.sec", "menu.tga", "c_kur.tga", "k1.tga",     "k4.tga",     "kup.tga",    "kdn.tga",
      "sip.sec",      "ico.sec",  "vorn.fnt",  "uvodnik.txt", "clanek.176", "clanek.177", "aa.aa"};
  return names;
}

// The script's pieces. The held button ends the logo's wait at once; each
// `frames` holds the script for that many frames of the interaction loop.
inline constexpr std::string_view kStartScript =
    "down left\n"
    "frames 1\n"
    "up left\n"
    "move 620 300\n"
    "frames 1\n";
// Clicks at (x, y), then parks the pointer right of the panel and dumps.
inline std::string ClickAndDumpScript(int x, int y, std::string_view dump) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"
         "frames 2\n"
         "down left\n"
         "frames 1\n"
         "up left\n"
         "move 620 300\n"
         "frames 2\n"
         "dump " + std::string(dump) + "\n";
}
// Clicks the icon, then dumps.
inline std::string OpenIconScript(std::string_view dump) { return ClickAndDumpScript(50, 50, dump); }
inline constexpr std::string_view kNextIconScript =
    "move 105 50\n"
    "frames 1\n"
    "down left\n"
    "frames 1\n"
    "up left\n"
    "frames 1\n";
// The pointer on the first cell of the panel when the script ends.
inline constexpr std::string_view kRestOnFirstCellScript =
    "move 130 32\n"
    "frames 2\n";

// Opens 176 (a.dump), runs `middle`, opens 177 (b.dump), rests on its link.
inline std::string ReadingScript(std::string_view middle = {}) {
  return std::string(kStartScript) + OpenIconScript("a.dump") + std::string(middle) +
         std::string(kNextIconScript) + OpenIconScript("b.dump") + std::string(kRestOnFirstCellScript);
}

struct ExpectedCell {
  uint8_t character = 0;
  bool link = false;
};

// The first `rows` rows of an article's layout: characters in cells, a CR
// ending its row and dropping the byte after it, "#" ending the text, link
// markers and 0 taking no cell, and the 8-bit column counter deciding how
// many blank cells close a row.
inline std::vector<ExpectedCell> LayOut(std::string_view text, uint32_t rows) {
  std::vector<ExpectedCell> cells;
  const size_t wanted = size_t{rows} * kColumns;
  uint8_t column = 1;
  bool link = false;
  auto close = [&] {
    if (column <= kColumns) cells.insert(cells.end(), kColumns + 1u - column, ExpectedCell{});
    column = 1;
  };
  for (size_t i = 0; i < text.size() && cells.size() < wanted; ++i) {
    const uint8_t byte = uint8_t(text[i]);
    if (byte == '#') break;
    if (byte == 0) {
      link = false;
    } else if (byte >= 176 && byte <= 226) {
      link = true;
    } else if (byte == 13) {
      ++i;
      close();
      if (i < text.size() && text[i] == '#') break;
    } else {
      cells.push_back(ExpectedCell{byte, link});
      column = uint8_t(column + 1);
    }
  }
  close();
  cells.resize(wanted);
  return cells;
}

// The first cells.size() / 61 rows of the panel in a dump, as the fixture
// font draws the cells; an empty string when they match, else the first
// difference.
inline std::string PanelDifference(const Bytes& dump, const std::vector<ExpectedCell>& cells) {
  if (dump.size() != kDumpBytes) return "the dump has " + std::to_string(dump.size()) + " bytes";
  for (uint32_t i = 0; i < cells.size(); ++i) {
    const uint32_t row = i / kColumns, col = i % kColumns;
    for (uint32_t r = 0; r < 16; ++r) {
      const uint8_t bits = cells[i].link && r == 14 ? 0xFF : FixtureGlyphRow(cells[i].character, r);
      const uint8_t ink = cells[i].link ? 22 : 253;
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t px = 125 + 8 * col + x, py = 24 + 16 * row + r;
        const uint8_t expected = (bits & (0x80u >> x)) ? ink : 0;
        if (dump[py * 640 + px] != expected) {
          return "cell (" + std::to_string(row) + ", " + std::to_string(col) + ") differs at pixel (" +
                 std::to_string(px) + ", " + std::to_string(py) + ")";
        }
      }
    }
  }
  return {};
}

}  // namespace folio::test::hostile
