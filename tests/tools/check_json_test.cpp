// The JSON writer of the check's report.
#include <gtest/gtest.h>

#include "tools/common/archive_json.h"

namespace folio::archive {
namespace {

TEST(JsonWriter, StringsAreEscapedAndValidUtf8) {
  struct Case {
    std::string text, quoted;
  };
  // The text with a NUL needs its length of 9, or the string would end at "nul". In the malformed
  // cases each bad byte gets its own U+FFFD: two for the overlong pair, three for the surrogate,
  // one for the lone lead byte.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and \\", "\"quote \\\" and \\\\\""},
      {"line\nend\ttab", "\"line\\nend\\ttab\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"\x7F", "\"\\u007f\""},
      {"\xC4\x8D\xC3\xA9", "\"\xC4\x8D\xC3\xA9\""},        // č é stay as they are
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},       // U+FFFD
      {"cut \xC4", "\"cut \xEF\xBF\xBD\""},                  // a sequence cut short
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuoted(c.text), c.quoted) << c.text;
}

// Calls chain because each returns the writer, which places commas, line breaks and indentation by
// itself. An empty array stays on one line as [], while a filled one puts each element on its own
// line, and the text ends with a line break.
TEST(JsonWriter, NestedDocument) {
  JsonWriter json;
  json.BeginObject();
  json.Key("name").String("x");
  json.Key("list").BeginArray().Number(1).Number(-2).Bool(true).Null().EndArray();
  json.Key("empty").BeginArray().EndArray();
  json.Key("object").BeginObject().Key("a").Number(0).EndObject();
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\n  \"name\": \"x\",\n  \"list\": [\n    1,\n    -2,\n    true,\n    null\n  ],\n  \"empty\": [],\n"
            "  \"object\": {\n    \"a\": 0\n  }\n}\n");
}

}  // namespace
}  // namespace folio::archive
