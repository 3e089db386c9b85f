#pragma once

// Helpers for the record tests: JSON texts built from key/value lists, and
// cases run on both reading paths (the JSON text itself and a buffered value).
//
// A case names the JSON text to read and what each path must give: the exact
// compact text written back from the value read, or a failure with its
// message, path and category. Unless a case says otherwise, both paths must
// agree, and when both succeed they must give equal values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/json/json.hpp"

namespace mw::test {

// Keys with raw JSON values, in a chosen order.
class Fields {
 public:
  using Entry = std::pair<std::string, std::string>;

  Fields(std::initializer_list<Entry> entries) : entries_(entries) {}

  // {"k":v,...} without white space.
  std::string object() const {
    std::string out = "{";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i) out += ',';
      out += '"' + entries_[i].first + "\":" + entries_[i].second;
    }
    return out + '}';
  }
  // The values alone, in order: [v,...].
  std::string array() const { return array_of(entries_.size()); }
  // The first `count` values.
  std::string array_of(std::size_t count) const {
    std::string out = "[";
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
      if (i) out += ',';
      out += entries_[i].second;
    }
    return out + ']';
  }
  std::size_t size() const { return entries_.size(); }
  const Entry& at(std::size_t i) const { return entries_.at(i); }

  // The value of `key` replaced, or the key appended when it is not there.
  Fields with(std::string_view key, std::string raw) const {
    Fields out = *this;
    for (Entry& entry : out.entries_) {
      if (entry.first == key) {
        entry.second = std::move(raw);
        return out;
      }
    }
    out.entries_.emplace_back(std::string(key), std::move(raw));
    return out;
  }
  Fields without(std::string_view key) const {
    Fields out = *this;
    std::erase_if(out.entries_, [&](const Entry& entry) { return entry.first == key; });
    return out;
  }
  // One more entry at the end, even when the key is already there.
  Fields plus(std::string key, std::string raw) const {
    Fields out = *this;
    out.entries_.emplace_back(std::move(key), std::move(raw));
    return out;
  }
  // One more entry at the front.
  Fields front(std::string key, std::string raw) const {
    Fields out = *this;
    out.entries_.emplace(out.entries_.begin(), std::move(key), std::move(raw));
    return out;
  }
  Fields reversed() const {
    Fields out = *this;
    std::reverse(out.entries_.begin(), out.entries_.end());
    return out;
  }

 private:
  std::vector<Entry> entries_;
};

// A JSON text of `count` values separated by commas, inside brackets.
inline std::string array_of_nulls(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += i ? ",null" : "null";
  return out + ']';
}

// A value that no record knows: deeply nested, with every JSON kind, keys
// that records do know, repeated keys and strings holding brackets.
inline std::string big_unknown_value() {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "[{\"id\":";
  deep += R"("]}{[\"")";
  for (int i = 0; i < 40; ++i) deep += "}]";
  return R"({"id":"not the record's","id":null,"name":{"x":[1,-2,3.5,1e300,-0,18446744073709551615]},)"
         R"("flags":[true,false,null,"",[],{}],"deep":)" +
         deep + "}";
}

struct Expect {
  std::optional<std::string> written;  // success: the compact text written back
  std::string message;                 // failure: ReadError::message
  std::string path;                    // failure: ReadError::path_text()
  json::ReadErrorCategory category = json::ReadErrorCategory::Data;
};

// Reads, and the value written back is exactly `text`.
inline Expect writes(std::string text) { return Expect{std::move(text), {}, {}}; }
// Fails with a data failure.
inline Expect fails(std::string message, std::string path = {}) {
  return Expect{std::nullopt, std::move(message), std::move(path), json::ReadErrorCategory::Data};
}
// Fails with a syntax failure.
inline Expect fails_syntax(std::string message, std::string path = {}) {
  return Expect{std::nullopt, std::move(message), std::move(path), json::ReadErrorCategory::Syntax};
}

struct Case {
  std::string name;
  std::string json;
  Expect text;                       // the text path, and the buffered path unless `buffered` is set
  std::optional<Expect> buffered{};  // the buffered path, where it differs
};

inline const char* category_name(json::ReadErrorCategory category) {
  return category == json::ReadErrorCategory::Syntax ? "syntax" : "data";
}

template <class T>
void check_outcome(const json::ReadResult<T>& got, const Expect& want, bool buffered) {
  const char* where = buffered ? "buffered path" : "text path";
  if (want.written) {
    if (!got) {
      ADD_FAILURE() << where << ": failed with \"" << got.error().to_string() << "\", expected to write "
                    << *want.written;
      return;
    }
    const std::string out = json::to_string(*got);
    EXPECT_EQ(out, *want.written) << where;
    // What was written reads back and is written the same way again.
    const auto again = json::read<T>(out);
    if (!again) {
      ADD_FAILURE() << where << ": the written text does not read back: " << again.error().to_string();
    } else {
      EXPECT_EQ(json::to_string(*again), out) << where << ": written text not stable";
    }
    return;
  }
  if (got) {
    ADD_FAILURE() << where << ": read and wrote " << json::to_string(*got) << ", expected failure \""
                  << want.message << "\"";
    return;
  }
  const json::ReadError& error = got.error();
  EXPECT_EQ(error.message, want.message) << where;
  EXPECT_EQ(error.path_text(), want.path) << where << " (" << error.to_string() << ")";
  EXPECT_STREQ(category_name(error.category), category_name(want.category)) << where;
  if (buffered && error.category == json::ReadErrorCategory::Data) {
    EXPECT_EQ(error.line, 0u) << where << ": a buffered value has no position";
    EXPECT_EQ(error.column, 0u) << where << ": a buffered value has no position";
  }
  if (!buffered) {
    EXPECT_GE(error.line, 1u) << where << ": JSON text failures carry a position";
  }
}

// Reads `c.json` on both paths and checks each against its expectation.
template <class T>
void run_case(const Case& c) {
  SCOPED_TRACE(c.name + "\n    input: " + c.json);
  const auto text = json::read<T>(c.json);
  const auto buffered = json::read_buffered<T>(c.json);
  check_outcome<T>(text, c.text, false);
  check_outcome<T>(buffered, c.buffered.value_or(c.text), true);
  if (text && buffered) {
    EXPECT_EQ(*text, *buffered) << "the two reading paths gave different values";
  }
}

template <class T>
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) run_case<T>(c);
}

// Reads `text` on both paths; both must succeed with equal values. Empty
// (with the failure reported) when either fails.
template <class T>
std::optional<T> read_both(std::string_view text) {
  SCOPED_TRACE(std::string("input: ") + std::string(text));
  auto a = json::read<T>(text);
  const auto b = json::read_buffered<T>(text);
  if (!a) ADD_FAILURE() << "text path failed: " << a.error().to_string();
  if (!b) ADD_FAILURE() << "buffered path failed: " << b.error().to_string();
  if (!a || !b) return std::nullopt;
  EXPECT_EQ(*a, *b) << "the two reading paths gave different values";
  return std::optional<T>(std::move(*a));
}

// The form every record shares: keys in declaration order, in any order or
// among unknown keys; the array form of exactly the right length; a repeated
// key; each missing required key; and a value that is not a record.
struct Shape {
  std::string name;                                 // the record's name in expectation texts
  Fields sample;                                    // every field, in declaration order
  std::optional<std::string> written = std::nullopt;  // the sample written back, when not sample.object()
  std::vector<std::string> required = {};           // keys whose absence fails, in declaration order
  std::optional<std::size_t> array_min = std::nullopt;  // values the array form needs (default: all)
};

inline std::string elements(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

template <class T>
void check_shape(const Shape& s) {
  SCOPED_TRACE("record " + s.name);
  const std::string written = s.written.value_or(s.sample.object());
  const std::size_t fields = s.sample.size();
  const std::size_t needed = s.array_min.value_or(fields);
  const std::string& first_key = s.sample.at(0).first;
  const std::string too_many = s.sample.array().substr(0, s.sample.array().size() - 1) + ",null]";

  std::vector<Case> cases = {
      {"every key in declaration order", s.sample.object(), writes(written)},
      {"keys in reverse order", s.sample.reversed().object(), writes(written)},
      {"white space around keys and values",
       "\n\t" + s.sample.object().insert(1, " \r\n ") + "  \n", writes(written)},
      {"unknown keys before and after the known ones",
       s.sample.front("zz_unknown", big_unknown_value())
           .plus("row_owner", R"("u-9")")
           .plus("deleted_at", "null")
           .plus("row_owner", "[[],{}]")
           .object(),
       writes(written)},
      {"array form with every value", s.sample.array(), writes(written)},
      {"array form one value short", s.sample.array_of(needed - 1),
       fails("invalid length " + std::to_string(needed - 1) + ", expected struct " + s.name + " with " +
             elements(fields))},
      {"array form one value too many", too_many, fails_syntax("trailing characters"),
       fails("invalid length " + std::to_string(fields + 1) + ", expected " + elements(fields) + " in sequence")},
      {"first key repeated", s.sample.plus(first_key, s.sample.at(0).second).object(),
       fails("duplicate field `" + first_key + "`")},
      {"a string in place of the record", R"("record")",
       fails("invalid type: string \"record\", expected struct " + s.name)},
      {"null in place of the record", "null", fails("invalid type: null, expected struct " + s.name)},
      {"a number in place of the record", "12", fails("invalid type: integer `12`, expected struct " + s.name)},
  };
  if (!s.required.empty()) {
    Fields none = s.sample;
    for (const std::string& key : s.required) {
      cases.push_back({"without " + key, s.sample.without(key).object(), fails("missing field `" + key + "`")});
      none = none.without(key);
    }
    cases.push_back({"without any required key", none.object(), fails("missing field `" + s.required[0] + "`")});
    cases.push_back({"empty object", "{}", fails("missing field `" + s.required[0] + "`")});
  }
  run_cases<T>(cases);
}

// Exact failure texts of the text path, position included.
struct ErrorText {
  std::string json;
  std::string text;  // ReadError::to_string()
};

template <class T>
void check_error_texts(const std::vector<ErrorText>& cases) {
  for (const ErrorText& c : cases) {
    SCOPED_TRACE("input: " + c.json);
    const auto got = json::read<T>(c.json);
    if (got) {
      ADD_FAILURE() << "read and wrote " << json::to_string(*got);
      continue;
    }
    EXPECT_EQ(got.error().to_string(), c.text);
  }
}

}  // namespace mw::test
