#pragma once

// What the local operation suites share: the fixture's home with its
// notebook open, notes made through the bindings, and the core's own error
// read off a failed call.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ffi/ffi_error.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"

namespace mw::test {

// The core's error a call failed with; none when it succeeded or failed in
// the bindings.
template <class T>
std::optional<ffi::FfiError> core_error_of(const bridge::CoreResult<T>& result) {
  if (result || result.error().core_error() == nullptr) return std::nullopt;
  return *result.error().core_error();
}

class LocalNotebookHome : public CoreHome {
 protected:
  void SetUp() override { open_notebook(); }

  // A note in the root folder, its file among the test's notes.
  ffi::FfiNote made_note(const std::string& name) {
    auto created = wait(core_.create_note(root_, name, note_file(name)));
    EXPECT_TRUE(created) << name << ": " << created.error().description();
    return created ? *created : ffi::FfiNote{};
  }
};

}  // namespace mw::test
