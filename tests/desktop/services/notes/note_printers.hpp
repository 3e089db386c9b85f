#pragma once

// How the note service's tests show an error or a result that was not the
// one expected: its description, never its bytes.

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <type_traits>

#include "core/data/json/json.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/notes/note_records.hpp"

namespace mw::models {

inline void PrintTo(MarblewickErrorKind kind, std::ostream* out) { *out << case_name(kind); }

inline void PrintTo(const MarblewickError& error, std::ostream* out) {
  *out << case_name(error.kind) << ": " << error.description();
}

inline void PrintTo(const DisplayContent& shown, std::ostream* out) { *out << json::to_string(shown); }

}  // namespace mw::models

namespace mw::services::notes {

inline void PrintTo(const AtomicUpdateResult& result, std::ostream* out) { *out << json::to_string(result); }

}  // namespace mw::services::notes

namespace mw::services {

template <class T>
void PrintTo(const std::expected<T, CloudFailure>& result, std::ostream* out) {
  if (!result) {
    *out << "failed: " << result.error().to_error().description();
  } else if constexpr (std::is_void_v<T>) {
    *out << "done";
  } else {
    *out << testing::PrintToString(*result);
  }
}

}  // namespace mw::services
