/*
 * Builds indented JSON text piece by piece and quotes strings so that the result is valid UTF-8. A
 * stack of open containers decides commas, indents and closing brackets, and a flag set by Key
 * tells the next value that its separator is already written. Callers keep the order themselves:
 * inside an object a key comes before each value.
 */
#include "tools/common/archive_json.h"

#include "frontend/common/codepage.h"

namespace folio::archive {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto lead = uint8_t(text[i]);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead < 0x80) return 1;
  // C0 and C1 could begin only overlong forms of ASCII characters, so the leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 with a second byte below 90 would be overlong, and F4 with one above 8F would pass
    // U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto byte = uint8_t(text[i + k]);
    if (k == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto byte = uint8_t(text[i]);
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      // Only one byte is replaced and skipped, then decoding resumes: a text that ends in E2 82
      // gets two U+FFFD.
      AppendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += char(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += char(byte);
    }
    i += length;
  }
  out += '"';
  return out;
}

void JsonWriter::Indent() {
  out_ += '\n';
  out_.append(2 * open_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (open_.back().second) out_ += ',';
  open_.back().second = true;
  Indent();
}

JsonWriter& JsonWriter::BeginObject() {
  // The comma and indent belong to the parent, so they are written before the new container is
  // pushed.
  BeforeValue();
  out_ += '{';
  open_.push_back({true, false});
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  open_.push_back({false, false});
  return *this;
}

// The stack entry knows which bracket was opened, so one function closes both kinds.
JsonWriter& JsonWriter::EndObject() { return EndArray(); }

JsonWriter& JsonWriter::EndArray() {
  if (open_.empty()) return *this;
  // This is a copy, because the entry is popped before its values are used.
  const auto [object, members] = open_.back();
  open_.pop_back();
  // An empty container closes on the same line, as {} or []. Otherwise the bracket gets its own
  // line at the parent's indent, the container's own level being popped already.
  if (members) Indent();
  out_ += object ? '}' : ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  if (!open_.empty()) {
    if (open_.back().second) out_ += ',';
    open_.back().second = true;
    Indent();
  }
  out_ += JsonQuoted(key);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += JsonQuoted(text);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

std::string JsonWriter::Text() const { return open_.empty() ? out_ + "\n" : out_; }

}  // namespace folio::archive
