/*
 * Prints an update by probing whichever alternative the variant holds for known field names, so no
 * alternative is named here; GoogleTest finds PrintTo through argument-dependent lookup, which
 * ties it to this namespace.
 */
#pragma once

// Readable test failure messages for index updates: the variant's index and
// its fields.

#include <ostream>
#include <variant>

#include "core/index/index_update.hpp"

namespace mw::index::update {

inline void PrintTo(const IndexUpdate& one, std::ostream* out) {
  *out << "IndexUpdate#" << one.index() << " {";
  std::visit(
      [&](const auto& value) {
        // Decided at compile time for each alternative: a field it lacks produces no output and no
        // error, so a renamed field silently drops out.
        if constexpr (requires { value.path; }) *out << " path: " << value.path;
        // Only `from` is probed, so a type that has it must have `to` as well.
        if constexpr (requires { value.from; }) *out << " from: " << value.from << " to: " << value.to;
        if constexpr (requires { value.displaced_path; }) *out << " displaced: " << value.displaced_path;
        if constexpr (requires { value.error; }) *out << " error: \"" << value.error << '"';
        if constexpr (requires { value.reason; }) *out << " reason: \"" << value.reason << '"';
        if constexpr (requires { value.files_updated; }) *out << " files_updated: " << value.files_updated;
        if constexpr (requires { value.file_count; }) *out << " file_count: " << value.file_count;
        if constexpr (requires { value.paths; }) *out << " paths: " << value.paths.size();
      },
      one);
  *out << " }";
}

}  // namespace mw::index::update
