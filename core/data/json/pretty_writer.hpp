#pragma once

// Pretty JSON written value by value straight into one std::string: two
// spaces of indentation per level, one member or element per line, ": "
// between key and value, an empty object or array as "{}" or "[]", texts
// escaped as write_string escapes them. Byte for byte what nlohmann's
// dump(2) gives for the same values.
//
// `Form::Embedded` writes the same text already escaped as the inside of a
// JSON string (no quotes around it), for a document that carries the pretty
// text as a string value: the text is escaped once, where it is written,
// instead of being written and then escaped again.
//
//   std::string out = R"({"text":")";
//   json::PrettyWriter pretty(out, json::PrettyWriter::Form::Embedded);
//   pretty.begin_object();
//   pretty.key("id");
//   pretty.string(id);
//   pretty.end_object();
//   out += R"("})";
//
// The caller keeps the calls well nested (a key before each member's value,
// every container closed). A text that is not well-formed UTF-8 is written
// with U+FFFD in place of each ill-formed sequence and clears well_formed().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw::json {

// Whether `text` is written as it stands inside a JSON string, in either
// form: ASCII from U+0020 up, without quote or backslash.
[[nodiscard]] bool is_plain_text(std::string_view text) noexcept;

class PrettyWriter {
 public:
  enum class Form : std::uint8_t {
    Plain,     // the pretty text as it stands
    Embedded,  // the pretty text escaped as the inside of a JSON string
  };

  PrettyWriter(std::string& out, Form form) : out_(out), form_(form) {}
  // The same for a value that stands `depth` levels deep in a text written
  // around it: its lines are indented for that depth.
  PrettyWriter(std::string& out, Form form, std::size_t depth) : out_(out), form_(form), depth_(depth) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next member of the open object.
  void key(std::string_view name);
  // The same for a key the caller knows needs no escape (ASCII letters,
  // digits and underscores), written without looking at its bytes.
  void plain_key(std::string_view name);

  void string(std::string_view text);
  void null() { scalar("null"); }
  void boolean(bool value) { scalar(value ? std::string_view("true") : std::string_view("false")); }
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // A number already written as JSON (digits, sign, point and exponent only).
  void number_text(std::string_view digits) { scalar(digits); }

  // Whether every text so far was well-formed UTF-8.
  [[nodiscard]] bool well_formed() const noexcept { return well_formed_; }

 private:
  struct Level {
    bool empty = true;
  };
  void open(char bracket);
  void close(char bracket);
  void scalar(std::string_view text);
  // The separator and line break before a member or element.
  void next_item();
  void quote() {
    if (form_ == Form::Embedded) {
      out_.append("\\\"", 2);
    } else {
      out_.push_back('"');
    }
  }
  void quoted(std::string_view text);

  std::string& out_;
  Form form_;
  std::size_t depth_ = 0;
  std::vector<Level> levels_;
  bool after_key_ = false;
  bool well_formed_ = true;
};

}  // namespace mw::json
