#pragma once

// A boundary test with the vault's calls and a notebook whose notes can be
// sealed: the key file in the temporary home, notes made through the
// entries, a note's row marked as sealed through the store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/encryption/key_file.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {

class VaultBoundary : public BoundaryTest {
 protected:
  static constexpr std::string_view password = "correct horse battery";

  ~VaultBoundary() override { drop_second(); }

  [[nodiscard]] std::filesystem::path key_file() const { return dir_ / "home" / ".marblewick" / "keys.enc"; }

  Finished setup(std::string_view secret, MwCore* on = nullptr) {
    return finish_void(mw_core_setup_encryption(on ? on : core(), text(secret)));
  }
  Finished unlock(std::string_view secret, MwCore* on = nullptr) {
    return finish_void(mw_core_unlock_vault(on ? on : core(), text(secret)));
  }
  Finished encrypt(std::string_view content, MwCore* on = nullptr) {
    return finish_buffer(mw_core_encrypt_content(on ? on : core(), text(content)));
  }
  Finished decrypt(std::string_view sealed, MwCore* on = nullptr) {
    return finish_buffer(mw_core_decrypt_content(on ? on : core(), text(sealed)));
  }
  Finished status(MwCore* on = nullptr) { return sync_call(mw_core_get_encryption_status, on ? on : core()); }

  // A second core object on the same home, as after a restart; its own
  // reference per call, like the first.
  MwCore* second() {
    if (second_ == nullptr) second_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
    MwCallStatus status{};
    return mw_core_clone(second_, &status);
  }
  void drop_second() {
    if (second_ == nullptr) return;
    MwCallStatus status{};
    mw_core_free(second_, &status);
    second_ = nullptr;
  }
  // The first object let go and a new one in its place, so that the new
  // one can open the notebook the first one held.
  void restart() {
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  }

  void open_notebook() {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    std::filesystem::create_directories(notes_);
  }

  // A note made through the entry, its file then holding `file_text`.
  std::string note_with_text(std::string_view name, std::string_view file_text) {
    const auto path = notes_ / (std::string(name) + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(root_), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    if (made.code != 0) return {};
    write_file(path, file_text);
    return made.value<ffi::FfiNote>().id;
  }

  // Marks the note's row sealed, as a note sealed elsewhere arrives.
  void mark_sealed(const std::string& note_id) {
    on_notebook([&](local::LocalBackend& notebook) {
      auto marked =
          notebook.set_note_encryption_status({.note_id = note_id, .is_encrypted = true, .encryption_version = 1});
      EXPECT_TRUE(marked) << marked.error().display();
    });
  }

  // A note sealed through the boundary: marked, then saved with the vault
  // open, so its file holds `plain` sealed under the held key.
  std::string sealed_note(std::string_view name, std::string_view plain) {
    const std::string id = note_with_text(name, "placeholder\n");
    mark_sealed(id);
    const Finished saved = finish_void(mw_core_update_note_content(core(), text(id), text(plain)));
    EXPECT_EQ(saved.code, 0) << saved.error().display();
    return id;
  }

  Finished note_content(const std::string& note_id, MwCore* on = nullptr) {
    return finish_buffer(mw_core_get_note_content(on ? on : core(), text(note_id)));
  }

  [[nodiscard]] std::filesystem::path note_file(std::string_view name) const {
    return notes_ / (std::string(name) + ".md");
  }

  std::string root_;
  std::filesystem::path notes_ = dir_ / "notes";
  MwCore* second_ = nullptr;
};

}  // namespace mw::test
