#pragma once

// The application state as the note views' provider, over the real core in
// a temporary home, signed out or signed in to the hosted backend's
// emulator: the provider's answers unwrapped, folders and notes made
// through it, and the notebook read back through the core.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/state/note_metadata.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"

namespace mw::test {

class NotesProviderHome : public SyncHome {
 protected:
  // The provider's answer; an error fails the test (and gives T's empty
  // value).
  template <class T>
  T provided(state::ProviderTask<T>&& task) {
    auto result = wait(std::move(task));
    if constexpr (std::is_void_v<T>) {
      EXPECT_TRUE(result) << result.error().description();
    } else {
      EXPECT_TRUE(result) << result.error().description();
      return result ? std::move(*result) : T{};
    }
  }
  // The provider's error; an answer fails the test.
  template <class T>
  models::MarblewickError refused(state::ProviderTask<T>&& task) {
    auto result = wait(std::move(task));
    EXPECT_FALSE(result) << "the call succeeded";
    return result ? models::MarblewickError{} : result.error();
  }

  models::Directory folder(const std::string& parent_id, const std::string& name) {
    return provided(state_->create_directory(parent_id, name));
  }
  models::Note note_in(const std::string& directory_id, const std::string& name, const std::string& content) {
    return provided(state_->create_note(directory_id, name, content));
  }

  // The note's file as this device maps it.
  std::filesystem::path file_of(const std::string& note_id) {
    EXPECT_TRUE(state_->settings_cache().device_id()) << "no device registered";
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), note_id));
    EXPECT_TRUE(path && *path) << (path ? "no path" : path.error().description());
    return path && *path ? std::filesystem::path(**path) : std::filesystem::path();
  }
  // The note's stored text, metadata and all.
  std::string stored_text(const std::string& note_id) {
    auto text = wait(state_->core().get_note_content(note_id));
    EXPECT_TRUE(text) << text.error().description();
    return text ? *text : std::string();
  }
  ffi::FfiNote stored_note(const std::string& note_id) {
    auto note = wait(state_->core().get_note(note_id));
    EXPECT_TRUE(note) << note.error().description();
    return note ? *note : ffi::FfiNote{};
  }
  // A new text written through the core as the next version, the id block
  // kept.
  void write_text(const std::string& note_id, const std::string& body) {
    auto written = wait(state_->core().update_note_content(note_id, state::ensure_note_id_metadata(body, note_id)));
    ASSERT_TRUE(written) << written.error().description();
  }

  void open(const std::string& note_id) {
    wait(state_->open_note(note_id));
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  }

  // The folder as the state's tree last read it.
  std::optional<models::Directory> tree_folder(const std::string& id) {
    return state_->notebook_index().folder(id);
  }

  // The cloud's row of a folder, or null.
  cloud::Row cloud_directory(const std::string& id) {
    for (auto& row : emulator_.rows("directories")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  static std::string text_of(const cloud::Row& row, const char* key) {
    if (row.is_null() || !row.contains(key) || !row[key].is_string()) return {};
    return row[key].get<std::string>();
  }
};

}  // namespace mw::test
