#pragma once

// Model values the model tests share: every optional present or absent as
// named, dates with a fraction so that their JSON forms are exercised.

#include <chrono>

#include "desktop/models/date.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"

namespace mw::models::test {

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
