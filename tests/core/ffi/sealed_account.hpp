#pragma once

// Two devices of one user on an account whose notes are, or are to be,
// encrypted: notes made and edited through the C entries with every text
// remembered, and the look through every table and every request body for
// one of them in the clear.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_two_devices.hpp"
#include "tests/support/cloud/journal.hpp"

namespace mw::test {

class SealedAccountTest : public CloudTwoDevicesTest {
 protected:
  static constexpr std::string_view a_password = "correct horse battery";
  static constexpr std::string_view b_password = "another password here";

  // A quits and starts again: a new core object on the same home, its vault
  // locked as every start leaves it.
  void restart_a() {
    core_->core->disconnect_cloud();
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
    start_a();
  }

  std::string note(Device device, const std::filesystem::path& folder, const std::string& directory,
                   const std::string& name, const std::string& words) {
    const Finished made = finish_buffer(
        mw_core_create_note(on(device), text(directory), text(name), text((folder / (name + ".md")).string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    write(device, id, words);
    return id;
  }
  // The note's body replaced by `words`, its metadata block kept.
  void write(Device device, const std::string& id, const std::string& words) {
    const std::string current = read(device, id);
    const auto end = current.find("---\n", 4);
    const std::string block =
        current.starts_with("---\n") && end != std::string::npos ? current.substr(0, end + 4) : "";
    expect_done(finish_void(mw_core_update_note_content(on(device), text(id), text(block + words))));
    texts_ever_.push_back(words);
  }
  // The note's whole text as the editor reads it.
  std::string read(Device device, const std::string& id) {
    const Finished read = finish_buffer(mw_core_get_note_content(on(device), text(id)));
    EXPECT_EQ(read.code, 0) << read.error().display();
    return read.bytes;
  }
  // A text of the cloud's opened with `device`'s key; the error's text when
  // it does not open.
  std::string opened(Device device, const std::string& sealed) {
    const Finished done = finish_buffer(mw_core_decrypt_content(on(device), text(sealed)));
    return done.code == 0 ? done.bytes : "<" + done.error().display() + ">";
  }

  // Every text column of every row of the account's tables, and every
  // request body the cloud took, that still holds a text some note had.
  std::vector<std::string> plain_leftovers() {
    std::vector<std::string> found;
    for (const std::string_view table : {"notes", "note_versions", "conflicts", "account_keys"}) {
      for (const auto& row : emulator_.rows(table)) {
        for (const auto& [column, cell] : row.items()) {
          if (!cell.is_string()) continue;
          const std::string value = cell.get<std::string>();
          for (const std::string& plain : texts_ever_) {
            if (value.find(plain) != std::string::npos) {
              found.push_back(std::string(table) + "." + column + " holds \"" + plain + "\"");
            }
          }
        }
      }
    }
    for (const auto& request : emulator_.journal().requests()) {
      for (const std::string& plain : texts_ever_) {
        if (request.body.find(plain) != std::string::npos) {
          found.push_back(request.method + " " + request.path + " sent \"" + plain + "\"");
        }
      }
    }
    return found;
  }

  std::filesystem::path b_notes_ = dir_ / "b-config" / "notes";
  std::vector<std::string> texts_ever_;
};

}  // namespace mw::test
