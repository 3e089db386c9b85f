#pragma once

// The writer of real note files as the servers meet a note's text: the text
// becomes a new note (the MCP server's `create_note`), then the new text of
// that note (the proxy server's `UpdateNoteContent`), in a notebook of real
// files kept in a scratch home for the whole run; the note is removed
// again, file and all. Either step may refuse the text; neither may hang or
// crash, and a note it made has its file.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/text/utf8.hpp"
#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"

namespace mw::fuzz {

inline void write_as_note(std::string_view text) {
  // Both servers take a note's text as JSON, which holds UTF-8 only.
  if (!utf8::is_well_formed(text)) return;
  struct Notebook {
    ScratchHome home;
    std::unique_ptr<local::LocalBackend> backend;
    Notebook() {
      spdlog::set_level(spdlog::level::off);
      auto db = local::Db::single_file((home.config_dir() / "data.redb").string(),
                                       local::DbContext{.paths = home.paths, .clock = &home.clock});
      if (!db) std::abort();
      backend = std::make_unique<local::LocalBackend>(std::move(*db));
    }
  };
  static Notebook notebook;
  local::LocalBackend& backend = *notebook.backend;
  auto created = local::create_note_with_file(backend, backend.db().root_id(), "fuzzed", text);
  if (!created) return;
  MW_FUZZ_CHECK(created->path && std::filesystem::exists(*created->path));
  if (backend.update_note_content({.note_id = created->note.id, .content = std::string(text)})) {
    MW_FUZZ_CHECK(std::filesystem::exists(*created->path));
  }
  MW_FUZZ_CHECK(backend.remove_note({.note_id = created->note.id}).has_value());
}

}  // namespace mw::fuzz
