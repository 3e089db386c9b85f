#pragma once

// A boundary test over a notebook and the hosted-backend emulator, with the
// folders and notes of a tree made through the C entries and the cloud's
// rows read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/files.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {

// A note file: the block with the note's id (and `more_yaml`), then `body`.
inline std::string cloud_tree_note_file(const std::string& id, std::string_view body, std::string_view more_yaml = "") {
  return "---\nmarblewick:\n  id: \"" + id + "\"\n" + std::string(more_yaml) + "---\n" + std::string(body);
}

class CloudTreeTest : public CloudBoundaryTest {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    std::filesystem::create_directories(notes_);
  }

  void connect() { core_->core->connect_cloud(signed_in_client(), std::string(cloud_email)); }

  std::string folder(const std::string& parent, std::string_view name) {
    const Finished made = finish_buffer(mw_core_create_directory(core(), text(parent), text(name)));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiDirectory>().id;
  }
  // A note made through the entry in `directory`, its file then holding
  // `body` under a block with the note's id.
  std::string note_in(const std::string& directory, std::string_view name, std::string_view body,
                      std::string_view more_yaml = "") {
    const auto path = notes_ / (std::string(name) + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(directory), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    write_file(path, cloud_tree_note_file(id, body, more_yaml));
    return id;
  }

  // The cloud row of `id` in `table`; null when there is none.
  cloud::Row cloud_row(std::string_view table, const std::string& id) {
    for (auto& row : emulator_.rows(table)) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  std::int64_t cloud_version(const std::string& id) {
    return cloud_row("notes", id)["version_number"].get<std::int64_t>();
  }
  // The cloud's text of the note replaced through `client` (another device).
  void edit_cloud_text(supabase::SupabaseClient& client, const std::string& id, const std::string& content) {
    auto written = client.update_note_content_versioned({.note_id = id,
                                                         .content = content,
                                                         .expected_version = cloud_version(id),
                                                         .content_hash = security::compute_content_hash(content)});
    ASSERT_TRUE(written) << written.error().display();
  }

  std::string root_;
  std::filesystem::path notes_ = dir_ / "notes";
};

// The same, for the calls that write what comes from the cloud into note
// files: the notes live in the configuration's notes folder, the only place
// such writes may land, and the notebook has a device of its own.
class CloudWritesTest : public CloudTreeTest {
 protected:
  void SetUp() override {
    notes_ = *paths_.config_dir / "notes";
    CloudTreeTest::SetUp();
    on_notebook([](local::LocalBackend& notebook) { notebook.set_current_device_id(std::string(other_unknown_id)); });
  }

  bool has_note(const std::string& id) {
    bool found = false;
    on_notebook([&](local::LocalBackend& notebook) { found = local::fetch_note(notebook, id).has_value(); });
    return found;
  }
  // The reads of the note's text from the cloud so far.
  std::size_t content_requests(const std::string& id) {
    std::size_t n = 0;
    for (const auto& entry : emulator_.journal().requests()) {
      const bool content = entry.raw_query.find("select=content") != std::string::npos;
      n += entry.method == "GET" && entry.path == "/rest/v1/notes" && content &&
                   entry.raw_query.find(id) != std::string::npos
               ? 1
               : 0;
    }
    return n;
  }
  // This device's file of the note.
  std::optional<std::filesystem::path> mapped(const std::string& id) {
    std::optional<std::filesystem::path> path;
    on_notebook([&](local::LocalBackend& notebook) {
      auto found = notebook.fetch_note_path({.device_id = std::string(other_unknown_id), .note_id = id});
      if (found && *found) path = std::filesystem::path(**found);
    });
    return path;
  }
};

}  // namespace mw::test
