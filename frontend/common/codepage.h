// The DOS code pages a magazine's texts may be written in, decoded to
// Unicode: code page 852 (Central European), code page 437 (the IBM PC's
// own) and Kamenický (KEYBCS2, Czech and Slovak).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace folio::archive {

enum class CodePage : uint8_t { kCp852, kCp437, kKamenicky };

// "cp852", "cp437" or "kamenicky" (also "852", "437", "keybcs2" and
// "kamenický"), letter case ignored.
std::optional<CodePage> CodePageNamed(std::string_view name);
std::string_view CodePageName(CodePage page);

// The character the byte stands for on a DOS screen: ASCII from 32 to 126,
// the code page's own characters from 128 to 255, and for the control codes
// 1 to 31 and 127 the symbols that the PC's screen fonts draw for them
// (code page 437's ☺ ☻ ♥ ...). Byte 0 draws as a blank: U+0020.
char32_t DecodeByte(CodePage page, uint8_t byte);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t character);

// Bytes as the screen shows them, in UTF-8.
std::string DecodeBytes(CodePage page, std::span<const uint8_t> bytes);

// A line as a heading, if it holds a letter or a digit (a line of rules or
// blanks is decoration): decoded, runs of blanks as one, none at either
// end, and past `limit` characters cut to limit - 1 and "…".
std::optional<std::string> HeadingOfLine(CodePage page, std::span<const uint8_t> line, size_t limit);

}  // namespace folio::archive
