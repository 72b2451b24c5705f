// A magazine's text as the site's pages show it: decoded to UTF-8, escaped
// for HTML, an article's heading, a folder's name made readable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/archive_article.h"
#include "frontend/common/codepage.h"

namespace folio::archive {

// Text as HTML: &, <, > and " escaped.
std::string HtmlEscaped(std::string_view text);

// The bytes as UTF-8, each decoded through the code page.
std::string Decode(CodePage page, const std::vector<uint8_t>& bytes);

// The text without its leading and trailing blanks.
std::string Trimmed(const std::string& text);

// An article's heading: its first line that holds a letter or a digit,
// decoded, blanks collapsed, cut with an ellipsis past 100 characters;
// empty when no line does.
std::string Heading(CodePage page, const ArticleScan& scan);

// A folder's name as page text: its valid UTF-8 as it is; a byte that is
// not (a name in an old code page) and every control character become
// U+FFFD, so that the page stays valid UTF-8 and shows no raw escape.
std::string ReadableName(std::string_view name);

}  // namespace folio::archive
