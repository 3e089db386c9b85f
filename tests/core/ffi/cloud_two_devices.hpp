#pragma once

// Two core objects of one user on one emulator, driven through the C
// entries: A, the boundary test's own, and B, with a home of its own. Each
// has its notebook and its device and is connected once started.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

class CloudTwoDevicesTest : public CloudBoundaryTest {
 protected:
  ~CloudTwoDevicesTest() override {
    MwCallStatus status{};
    if (b_ != nullptr) mw_core_free(b_, &status);
  }
  // B's client, like A's, keeps a connection the emulator waits for.
  void TearDown() override {
    CloudBoundaryTest::TearDown();
    if (b_ != nullptr) (void)finish_void(mw_core_disconnect_supabase(b()));
  }

  // A: its notebook, its device, connected.
  void start_a() {
    expect_done(finish_void(mw_core_open_local_backend(core(), text((dir_ / "home" / ".marblewick").string()))));
    ASSERT_EQ(finish_buffer(mw_core_register_device(core(), text("Laptop A"), text("linux"))).code, 0);
    expect_done(connect_through_entry(core(), session(3600)));
    const Finished found = finish_buffer(mw_core_get_root_directory(core()));
    ASSERT_EQ(found.code, 0) << found.error().display();
    a_root_ = found.value<ffi::FfiDirectory>().id;
  }
  // B: an empty notebook, its own device, the same user.
  void start_b() {
    b_ = ffi::abi::new_handle(ffi::MarblewickCore::make(b_paths_));
    expect_done(finish_void(mw_core_open_local_backend(b(), text((dir_ / "b-home" / ".marblewick").string()))));
    ASSERT_EQ(finish_buffer(mw_core_register_device(b(), text("Laptop B"), text("linux"))).code, 0);
    expect_done(connect_through_entry(b(), session(3600)));
  }

  // A handle serves one call: each call takes a new one.
  MwCore* b() {
    MwCallStatus status{};
    return mw_core_clone(b_, &status);
  }
  enum class Device { A, B };
  MwCore* on(Device device) { return device == Device::B ? b() : core(); }

  static void expect_done(const Finished& finished) { EXPECT_EQ(finished.code, 0) << finished.error().display(); }

  ffi::FfiSyncResult push(MwCore* handle, const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(handle, text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<ffi::FfiSyncResult>() : ffi::FfiSyncResult{};
  }
  ffi::FfiSyncAllResult sync_all(MwCore* handle, MwFuture* (*entry)(MwCore*)) {
    const Finished done = finish_buffer(entry(handle));
    EXPECT_EQ(done.code, 0) << done.error().display();
    return done.code == 0 ? done.value<ffi::FfiSyncAllResult>() : ffi::FfiSyncAllResult{};
  }
  // What the application runs when it starts signed in: a pull, then a push
  // of everything.
  void start_up_sync(Device device) {
    (void)sync_all(on(device), &mw_core_pull_all_notes_from_cloud);
    (void)sync_all(on(device), &mw_core_sync_all_notes_to_cloud);
  }
  cloud::Row cloud_row(std::string_view table, const std::string& id) {
    for (auto& row : emulator_.rows(table)) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  std::filesystem::path a_notes_ = dir_ / "home" / "notes";
  std::string a_root_;
  platform::UserPaths b_paths_ = user_paths(dir_ / "b-home", dir_ / "b-config");
  MwCore* b_ = nullptr;
};

}  // namespace mw::test
