#pragma once

// A single-file notebook of a given size for the benchmarks: folders in two
// levels below the root with 100 notes in each leaf, two tags per note
// (100 tags per 10,000 notes), one workspace per note (one workspace per
// 1,000 notes), three version rows and a path mapping on this device per
// note, and a real file for the first `files` notes.
//
// The rows are made by a handful of set-wise statements in one transaction,
// so that building 100,000 notes takes seconds; the benchmarks then time the
// real operations on them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::bench {

inline constexpr std::size_t notes_per_directory = 100;

struct Notebook {
  std::vector<std::string> directory_ids;  // the leaf folders, each holding notes
  std::vector<std::string> note_ids;       // in creation order; the first ones have files
  std::vector<std::string> tag_ids;
  std::vector<std::string> workspace_ids;
  std::size_t files = 0;  // how many of note_ids (from the first) have a file
};

// Fills the freshly opened `db` with `notes` notes (a multiple of 1,000),
// `per_directory` in each leaf folder (a divisor of `notes`); note files go
// below `files_dir`, which is created.
[[nodiscard]] Result<Notebook> fill_notebook(local::Db& db, const std::filesystem::path& files_dir, std::size_t notes,
                                             std::size_t files, std::size_t per_directory = notes_per_directory);

}  // namespace mw::bench
