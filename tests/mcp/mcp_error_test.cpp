#include "mcp/mcp_error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "core/local/note_text.hpp"

namespace mw::mcp {
namespace {

TEST(McpErrorText, EachKindShowsItsFixedPrefixAndNoHiddenDetail) {
  struct Case {
    McpError error;
    std::string expected;
  };
  Case cases[] = {
      {McpError::core(Error::not_found("/home/someone/secret.md")), "Resource not found"},
      {McpError::core(Error::validation("note name cannot be empty")), "Invalid input"},
      {McpError::invalid_params("note_id is not a valid UUID: 'x'"),
       "Invalid parameters: note_id is not a valid UUID: 'x'"},
      {McpError::serialization("missing field `note_id`"), "Serialization error: missing field `note_id`"},
      {McpError::initialization("Cannot determine home directory"),
       "Initialization failed: Cannot determine home directory"},
      {McpError::io("Broken pipe (os error 32)"), "I/O error: operation failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.user_message(), c.expected);
}

// An agent whose text did not land where it sent it hears where it went, or
// the file that refused it.
TEST(McpErrorText, AnUnsavedTextIsToldWithWhereItWent) {
  local::NoteSaved kept{.outcome = local::NoteSaved::Outcome::ChangedOnDisk,
                        .conflict_copy = std::filesystem::path("/home/u/.marblewick/notes/plan.conflict.md")};
  EXPECT_EQ(McpError::core(local::unsaved_text_error(std::move(kept))).user_message(),
            "Invalid application state: invalid state: another program wrote the note's file meanwhile; it is kept, "
            "and the text sent is in /home/u/.marblewick/notes/plan.conflict.md");
  EXPECT_EQ(McpError::core(Error::file_write("/home/u/plan.md: the file is read-only, not written over")).user_message(),
            "File write failed: file write failed: /home/u/plan.md: the file is read-only, not written over");
  EXPECT_EQ(McpError::core(Error::invalid_state("lock poisoned")).user_message(), "Invalid application state");
  EXPECT_EQ(McpError::core(Error::file_write("/home/u/plan.md: disk full")).user_message(), "File write failed");
}

TEST(McpErrorText, CoreKeepsItsErrorForLogs) {
  const McpError error = McpError::core(Error::not_found("x"));
  ASSERT_NE(error.core_error(), nullptr);
  EXPECT_EQ(error.core_error()->kind(), ErrorKind::NotFound);
  EXPECT_EQ(McpError::invalid_params("t").core_error(), nullptr);
}

}  // namespace
}  // namespace mw::mcp
