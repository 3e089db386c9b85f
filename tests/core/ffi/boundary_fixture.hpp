#pragma once

// A core object in a temporary home, driven through the C entries the way
// the application drives it: arguments made into core buffers, futures
// polled until ready, completed and freed, results and errors read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/ffi/abi.hpp"
#include "core/ffi/records.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/polling.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

// How a call ended: its code, and on success the result's bytes or number,
// otherwise the error buffer's bytes.
struct Finished {
  std::int8_t code = -1;
  std::string bytes;
  std::int64_t number = 0;

  [[nodiscard]] ffi::FfiError error() const {
    ffi::WireReader reader(bytes);
    auto read = ffi::FfiError::read(reader);
    const bool whole = read && reader.finish();
    EXPECT_TRUE(whole) << "code " << int(code) << ": " << bytes;
    return whole ? *read : ffi::FfiError{};
  }
  template <class T>
  [[nodiscard]] T value() const {
    if constexpr (std::same_as<T, std::string>) {
      return bytes;
    } else {
      auto read = ffi::read_whole<T>(bytes);
      EXPECT_TRUE(read) << read.error();
      return read ? *read : T{};
    }
  }
};

// The InvalidInput message of an id that is no UUID text.
inline std::string invalid_uuid_text(std::string_view text) {
  return "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got '" +
         std::string(text) + "'";
}

class BoundaryTest : public ::testing::Test {
 protected:
  ~BoundaryTest() override {
    MwCallStatus status{};
    mw_core_free(core_, &status);
  }

  // A fresh reference for one call, as the application hands each call.
  [[nodiscard]] MwCore* core() {
    MwCallStatus status{};
    return mw_core_clone(core_, &status);
  }

  [[nodiscard]] static MwBuffer text(std::string_view bytes) { return ffi::abi::buffer_of(bytes); }
  template <class T>
  [[nodiscard]] static MwBuffer value(const T& v) {
    return ffi::abi::buffer_of(ffi::whole_bytes(v));
  }

  // The single-file notebook of `data`, put in the object's slot the way
  // opening it does (without the rows opening restores).
  void adopt_notebook(const std::filesystem::path& data) {
    auto db = local::Db::single_file((data / local::default_database_file).string());
    ASSERT_TRUE(db) << db.error().display();
    auto adopted = core_->core->adopt_notebook(std::make_unique<local::LocalBackend>(std::move(*db)), data);
    ASSERT_EQ(run_to_end(*adopted).code, ffi::CallCode::success);
  }

  // Runs `step` on the open notebook, in turn with the calls under test
  // (the way every call's body runs).
  void on_notebook(const std::function<void(local::LocalBackend&)>& step) {
    auto call = core_->core->notebook_call([&step](local::LocalBackend& notebook) {
      step(notebook);
      return ffi::CallOutcome{};
    });
    ASSERT_EQ(run_to_end(*call).code, ffi::CallCode::success);
  }

  // The notebook's record of the note, read in turn with the calls.
  [[nodiscard]] Note local_note(const std::string& id) {
    Note found;
    on_notebook([&](local::LocalBackend& notebook) {
      auto read = local::fetch_note(notebook, id);
      ASSERT_TRUE(read) << read.error().display();
      found = *read;
    });
    return found;
  }

  // The note's snapshot texts, oldest first.
  [[nodiscard]] std::vector<std::string> snapshot_texts(const std::string& note_id) {
    std::vector<std::string> texts;
    on_notebook([&](local::LocalBackend& notebook) {
      auto listed = notebook.fetch_note_versions({.note_id = note_id});
      ASSERT_TRUE(listed) << listed.error().display();
      for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
        auto version = notebook.fetch_note_version({.note_id = note_id, .version_number = it->version_number});
        ASSERT_TRUE(version) << version.error().display();
        texts.push_back(version->content);
      }
    });
    return texts;
  }

  // A note without a file, so that it brings no path mapping of its own.
  [[nodiscard]] std::string note_without_file(const std::string& directory_id, const std::string& name) {
    std::string id;
    on_notebook([&](local::LocalBackend& notebook) {
      auto note = notebook.add_note({.directory_id = directory_id, .name = name});
      ASSERT_TRUE(note) << note.error().display();
      id = note->id;
    });
    return id;
  }

  // That the call failed as `kind` with exactly `message`; `what` names the
  // case in a table.
  static void expect_failure(const Finished& finished, ffi::FfiErrorKind kind, std::string_view message,
                             std::string_view what = "") {
    ASSERT_EQ(finished.code, 1) << what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, kind) << what << ": " << error.display();
    EXPECT_EQ(error.message, message) << what;
  }

  // A synchronous entry's answer read as a future's would be: its result's
  // bytes, else its error's.
  static Finished finish_sync(MwBuffer result, MwCallStatus& status) {
    Finished finished;
    finished.code = status.code;
    finished.bytes = std::string(ffi::abi::bytes_of(status.code == 0 ? result : status.error_buf));
    ffi::abi::release(result);
    ffi::abi::release(status.error_buf);
    return finished;
  }
  template <class Entry, class... Args>
  static Finished sync_call(Entry entry, MwCore* core, Args... args) {
    MwCallStatus status{};
    if constexpr (std::is_void_v<decltype(entry(core, args..., &status))>) {
      entry(core, args..., &status);
      return finish_sync(MwBuffer{}, status);
    } else {
      MwBuffer result = entry(core, args..., &status);
      return finish_sync(result, status);
    }
  }

  // A free synchronous entry's answer: its result's bytes, else its error's.
  template <class Entry, class... Args>
  static Finished free_call(Entry entry, Args... args) {
    MwCallStatus status{};
    if constexpr (std::is_void_v<decltype(entry(args..., &status))>) {
      entry(args..., &status);
      return finish_sync(MwBuffer{}, status);
    } else if constexpr (std::is_same_v<decltype(entry(args..., &status)), MwBuffer>) {
      MwBuffer result = entry(args..., &status);
      return finish_sync(result, status);
    } else {
      const auto number = entry(args..., &status);
      Finished finished = finish_sync(MwBuffer{}, status);
      finished.number = number;
      return finished;
    }
  }

#define MW_TEST_FINISH(kind, assign)                                                  \
  static Finished finish_##kind(MwFuture* future) {                                   \
    for (;;) {                                                                        \
      std::promise<std::int8_t> answer;                                               \
      auto code = answer.get_future();                                                \
      mw_future_poll_##kind(future, answered, reinterpret_cast<std::uint64_t>(&answer)); \
      if (code.get() == 0) break;                                                     \
    }                                                                                 \
    MwCallStatus status{};                                                            \
    Finished finished;                                                                \
    assign;                                                                           \
    finished.code = status.code;                                                      \
    if (status.code != 0) finished.bytes = std::string(ffi::abi::bytes_of(status.error_buf)); \
    ffi::abi::release(status.error_buf);                                              \
    mw_future_free_##kind(future);                                                    \
    return finished;                                                                  \
  }
  MW_TEST_FINISH(buffer, {
    MwBuffer result = mw_future_complete_buffer(future, &status);
    finished.bytes = std::string(ffi::abi::bytes_of(result));
    ffi::abi::release(result);
  })
  MW_TEST_FINISH(void, mw_future_complete_void(future, &status))
  MW_TEST_FINISH(i8, finished.number = mw_future_complete_i8(future, &status))
  MW_TEST_FINISH(i64, finished.number = mw_future_complete_i64(future, &status))
#undef MW_TEST_FINISH

  TempDir dir_;
  platform::UserPaths paths_ = user_paths(dir_ / "home", dir_ / "config");
  MwCore* core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
};

}  // namespace mw::test
