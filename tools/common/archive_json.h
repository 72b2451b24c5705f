// A small JSON writer for the archive tools' reports: objects, arrays,
// strings, integers and booleans, written as they are added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folio::archive {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The document so far, ended by a line end once every container is closed.
  std::string Text() const;

 private:
  void BeforeValue();
  void Indent();

  std::string out_;
  // For each open container: true for an object; and whether it has members.
  std::vector<std::pair<bool, bool>> open_;
  bool afterKey_ = false;
};

// Text as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD.
std::string JsonQuoted(std::string_view text);

}  // namespace folio::archive
