#pragma once

// A notebook for registration tests: a real local database in a temporary
// directory with a registered device, seen through a forwarding back end
// whose note creation and path recording a test can break.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/registration/file_registrar.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

class BreakableBackend : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;

  // When set, answers add_note_with_id in place of the real back end.
  std::function<Result<Note>(const ops::AddNoteWithId&)> on_add_note_with_id;
  // When set, answers set_note_path in place of the real back end.
  std::function<Result<void>(const ops::SetNotePath&)> on_set_note_path;

  [[nodiscard]] Result<Note> add_note_with_id(const ops::AddNoteWithId& request) override {
    if (!on_add_note_with_id) return ForwardingBackend::add_note_with_id(request);
    calls.push_back("add_note_with_id");
    return on_add_note_with_id(request);
  }
  [[nodiscard]] Result<void> set_note_path(const ops::SetNotePath& request) override {
    if (!on_set_note_path) return ForwardingBackend::set_note_path(request);
    calls.push_back("set_note_path");
    return on_set_note_path(request);
  }
};

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(notes_dir());
    fresh_notebook();
  }

  // A new, empty database (with a new device) behind `backend()`, for cases
  // of one table that must not see each other's notes.
  void fresh_notebook() {
    backend_.reset();
    local_.reset();
    auto db = local::Db::single_file((dir_ / ("data-" + std::to_string(++notebooks_) + ".redb")).string(),
                                     {.paths = test::user_paths(dir_.path(), dir_ / "config")});
    ASSERT_TRUE(db) << db.error();
    local_ = std::make_unique<local::LocalBackend>(std::move(*db));
    backend_ = std::make_unique<BreakableBackend>(*local_);
    auto device = local_->register_device({.name = "laptop", .platform = "linux"});
    ASSERT_TRUE(device) << device.error();
    device_id_ = device->id;
  }

  BreakableBackend& backend() { return *backend_; }
  CoreBackend& real() { return *local_; }
  const std::string& device_id() const { return device_id_; }
  std::string root() const { return local_->root_id(); }

  FileRegistrar registrar(std::optional<std::string> device) {
    return FileRegistrar{.backend = *backend_, .root_directory_id = root(), .device_id = std::move(device)};
  }
  FileRegistrar registrar() { return registrar(device_id_); }

  std::filesystem::path notes_dir() const { return dir_ / "notes"; }

  std::filesystem::path file(const std::string& name, std::string_view text) {
    const std::filesystem::path path = notes_dir() / name;
    write_file(path, text);
    return path;
  }

  // The note under `id`, or none.
  std::optional<Note> note(const std::string& id) {
    auto notes = real().fetch_notes({.directory_id = root()});
    EXPECT_TRUE(notes) << notes.error();
    if (!notes) return std::nullopt;
    for (Note& found : *notes) {
      if (found.id == id) return found;
    }
    return std::nullopt;
  }

  std::vector<Note> notes() {
    auto all = real().fetch_notes({.directory_id = root()});
    EXPECT_TRUE(all) << all.error();
    return all ? *all : std::vector<Note>{};
  }

  std::optional<std::string> mapped_path(const std::string& note_id) {
    auto path = real().fetch_note_path({.device_id = device_id_, .note_id = note_id});
    EXPECT_TRUE(path) << path.error();
    return path ? *path : std::nullopt;
  }

  TempDir dir_;
  ScopedEnv home_{"HOME", dir_.path().string()};
  ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<local::LocalBackend> local_;
  std::unique_ptr<BreakableBackend> backend_;
  std::string device_id_;
  int notebooks_ = 0;
};

}  // namespace mw::test
