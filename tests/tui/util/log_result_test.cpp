/*
 * Checks how log_err and log_none turn a result into an optional: a success passes its value on
 * silently, a failure writes one "ERROR: " line to the given stream and becomes nullopt.
 */
#include "tui/util/log_result.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/error/error.hpp"

namespace mw::tui {
namespace {

// Can only be streamed and has no display(), so log_err has to print it through operator<<.
struct StreamedError {
  friend std::ostream& operator<<(std::ostream& out, const StreamedError&) { return out << "streamed"; }
};

TEST(LogResult, ASuccessGivesItsValueAndPrintsNothing) {
  std::ostringstream out;
  EXPECT_EQ(log_err(Result<int>(7), out), 7);
  // A void result has no value to pass on; monostate marks the success and keeps nullopt free for
  // failure.
  EXPECT_EQ(log_err(Result<void>(), out), std::monostate{});
  EXPECT_EQ(log_none(std::optional<std::string>("x"), "No note opened", out), "x");
  EXPECT_EQ(out.str(), "");
}

TEST(LogResult, AFailurePrintsOneLineAndGivesNothing) {
  std::ostringstream out;
  EXPECT_EQ(log_err(Result<int>(std::unexpected(Error::keychain("locked"))), out), std::nullopt);
  EXPECT_EQ(log_err(Result<void>(std::unexpected(Error::validation("bad"))), out), std::nullopt);
  EXPECT_EQ(log_err(std::expected<int, StreamedError>(std::unexpect), out), std::nullopt);
  EXPECT_EQ(log_none(std::optional<int>(), "No target selected", out), std::nullopt);
  EXPECT_EQ(out.str(),
            "ERROR: Operation failed: keychain error: locked\n"
            "ERROR: Operation failed: validation error: bad\n"
            "ERROR: Operation failed: streamed\n"
            "ERROR: No target selected\n");
}

}  // namespace
}  // namespace mw::tui
