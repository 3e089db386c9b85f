#pragma once

// Model values the model tests share: every optional present or absent as
// named, dates with a fraction so that their JSON forms are exercised.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"

#include "desktop/models/date.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"

namespace mw::models::test {

// The keys of a JSON object's text, in the order written.
inline std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> keys;
  const json::Json object = json::Json::parse(text);
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// One model value's JSON form: both writers' texts, whether it reads back
// equal, and the keys it must write in order.
struct KeyCase {
  std::string name;
  std::function<std::string()> write;        // the streaming writer's text
  std::function<std::string()> write_value;  // the value writer's text
  std::function<bool()> reads_back_equal;
  std::vector<std::string> keys;
};

template <class T>
KeyCase key_case(std::string name, T value, std::vector<std::string> keys) {
  return KeyCase{std::move(name), [value] { return json::to_compact(value); },
                 [value] { return json::to_string(value); },
                 [value] {
                   auto back = json::read<T>(json::to_compact(value));
                   return back.has_value() && *back == value;
                 },
                 std::move(keys)};
}

// Runs every case of a key table.
inline void expect_keys_in_order(const std::vector<KeyCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.write();
    EXPECT_EQ(keys_of(text), c.keys) << text;
    EXPECT_EQ(c.write_value(), text);
    EXPECT_TRUE(c.reads_back_equal()) << text;
  }
}

inline Date at(int seconds, int micros = 0) {
  using namespace std::chrono;
  return Date(sys_days(year(2024) / March / 5)) + hours(10) + std::chrono::seconds(seconds) + microseconds(micros);
}

inline Note full_note() {
  return Note{"n1",  "d1", "Plans",           at(0, 123000), at(30), 3,   "alias",   NoteOrigin::discovered,
              at(60), true, 7,                true,          1,      "dev", true};
}

inline Note bare_note() {
  return Note{"n2",         "d1",  "Bare", at(0), at(0), 0, std::nullopt, NoteOrigin::created, std::nullopt,
              false,        0,     false,  std::nullopt, std::nullopt, false};
}

inline Directory directory(std::string id, std::string parent_id) {
  return Directory{std::move(id), std::move(parent_id), "Folder", at(1), at(2, 5), std::nullopt, 4};
}

inline Workspace workspace() { return Workspace{"w1", "Work", "desc", "#ff0000", "star"}; }

}  // namespace mw::models::test
