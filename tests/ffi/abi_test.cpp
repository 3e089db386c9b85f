// The boundary as the desktop application meets it: this file sees only the
// generated C header and links only the shared library.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "marblewick_core.h"

namespace {

// The view borrows the buffer's bytes, so it must be read before mw_buffer_free. Its length comes
// from len, not from a terminator, so embedded zero bytes survive.
std::string_view text_of(const MwBuffer& buffer) {
  return buffer.data == nullptr ? std::string_view{}
                                : std::string_view(reinterpret_cast<const char*>(buffer.data), buffer.len);
}

class Boundary : public ::testing::Test {
 protected:
  // The core object reads the user's directories from the environment: a
  // fresh home for every test, never the real one.
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and home_
    // takes it only once the call has succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "mw-ffi-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
    setenv("MARBLEWICK_CONFIG_DIR", (home_ / "config").c_str(), 1);
    // Values inherited from the developer's session could otherwise point outside the temporary
    // home.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
  }
  // Runs even when SetUp's assertion failed; home_ is then empty and remove_all removes nothing.
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::filesystem::path home_;
};

TEST_F(Boundary, ANewCoreObjectHasNoNotebookUntilOneIsOpened) {
  MwCallStatus status{};
  MwCore* core = mw_core_new(&status);
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(core, nullptr);
  // Each query is handed a clone of its own, which keeps core valid for the next one and for the
  // single free below.
  EXPECT_EQ(mw_core_is_initialized(mw_core_clone(core, &status), &status), 0);
  EXPECT_EQ(mw_core_get_pending_sync_count(mw_core_clone(core, &status), &status), 0U);
  EXPECT_EQ(status.code, 0);
  mw_core_free(core, &status);
  EXPECT_EQ(status.code, 0);
}

TEST_F(Boundary, TheRuntimeStartsOnceHoweverOftenItIsAskedTo) {
  MwCallStatus status{};
  mw_initialize_runtime(&status);
  mw_initialize_runtime(&status);
  EXPECT_EQ(status.code, 0);
}

TEST_F(Boundary, BuffersHoldACopyOfTheBytesTheyAreMadeFrom) {
  MwCallStatus status{};
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at "a".
  std::string bytes("a\0b", 3);
  MwBuffer buffer = mw_buffer_from_bytes(
      MwForeignBytes{3, reinterpret_cast<const std::uint8_t*>(bytes.data())}, &status);
  // A buffer that merely pointed at the source would now read "z\0b".
  bytes[0] = 'z';
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(text_of(buffer), std::string_view("a\0b", 3));
  mw_buffer_free(buffer, &status);

  // Null data is accepted with length 0, whereas length -1 below gives code 2.
  MwBuffer empty = mw_buffer_from_bytes(MwForeignBytes{0, nullptr}, &status);
  EXPECT_EQ(empty.len, 0U);
  mw_buffer_free(empty, &status);
  EXPECT_EQ(status.code, 0);

  (void)mw_buffer_from_bytes(MwForeignBytes{-1, nullptr}, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(text_of(status.error_buf), "foreign bytes with a negative length or no data");
  mw_buffer_free(status.error_buf, &status);
}

TEST_F(Boundary, ANullHandleIsAnUnexpectedFailureNotACrash) {
  MwCallStatus status{};
  EXPECT_EQ(mw_core_clone(nullptr, &status), nullptr);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(text_of(status.error_buf), "the core object handle is null");
  // A second status keeps the outcome of the free apart from the failure that carries the message.
  MwCallStatus freed{};
  mw_buffer_free(status.error_buf, &freed);
}

}  // namespace
