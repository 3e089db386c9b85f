/*
 * Pins down the text an agent reads from user_message() against the detail that stays behind it. A
 * core Error wrapped by McpError::core shows its kind's short text alone, unless
 * is_told_with_reason accepts it, and then the reason follows after a colon. The other factories
 * fix their own prefix, and whether their detail is shown depends on the factory. The wrapped
 * Error stays reachable through core_error(), so what the message hides can still be logged.
 */
#include "mcp/mcp_error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "core/backend/operator_failures.hpp"
#include "core/local/note_text.hpp"
#include "tests/core/error/every_error_kind.hpp"

namespace mw::mcp {
namespace {

TEST(McpErrorText, EachKindShowsItsFixedPrefixAndNoHiddenDetail) {
  struct Case {
    McpError error;
    std::string expected;
  };
  // The first two rows lose their detail, a path and a reason, while the next three repeat theirs
  // after the prefix. The io row replaces its detail with a fixed phrase, so the system's wording
  // does not reach the agent.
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
            "Invalid application state: another program wrote the note's file meanwhile; it is kept, "
            "and the text sent is in /home/u/.marblewick/notes/plan.conflict.md");
  // The same kind and path give two answers: the read-only refusal is shown whole, while "disk
  // full" below is cut to "File write failed". The wording of the error decides, not its kind.
  EXPECT_EQ(McpError::core(Error::file_write("/home/u/plan.md: the file is read-only, not written over")).user_message(),
            "File write failed: /home/u/plan.md: the file is read-only, not written over");
  EXPECT_EQ(McpError::core(Error::invalid_state("lock poisoned")).user_message(), "Invalid application state");
  EXPECT_EQ(McpError::core(Error::file_write("/home/u/plan.md: disk full")).user_message(), "File write failed");
}

// A core failure of any kind whose details are not the agent's to see is
// its kind's short text alone.
TEST(McpErrorText, EveryCoreKindWithoutAReasonIsItsShortTextAlone) {
  // The rows are taken by non-const reference because each error is moved into McpError::core. The
  // name and the expected text are separate members, so they stay usable.
  for (test::KindCase& row : test::all_kinds()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(McpError::core(std::move(row.error)).user_message(), row.user_message);
  }
}

// A failure told with its reason says its short text once, then the reason
// in its own words: never the kind's lower-case prefix after it.
TEST(McpErrorText, EachFailureToldWithItsReasonSaysItsPrefixOnce) {
  struct Case {
    Error error;
    std::string expected;
  };
  // Each reason opens with the constant or helper the core itself offers, so a change of wording
  // there is followed here. Only the endings are sample text.
  const std::string linked = std::string(linked_notes_folder_text) + "/home/u/notes (make it a real folder)";
  const std::string binary = std::string(binary_note_file_text) + "holds a NUL byte at 3: plan.md";
  const std::string content = std::string(note_content_refusal_text) + "is not valid UTF-8 at byte 4";
  const std::string changed = std::string(note_file_changed_text) + "meanwhile; it is kept";
  const std::string shared = shared_note_id_refusal("a.md", "b.md", "n1", "");
  const std::string history = std::string(history_refusal_text) + "disk full";
  const std::string git = std::string(git_storage_text) + ".marblewick-db/Note.jsonl in /srv/repo differs";
  Case cases[] = {
      {Error::validation(linked), "Invalid input: " + linked},
      {Error::validation(content), "Invalid input: " + content},
      {Error::invalid_state(changed), "Invalid application state: " + changed},
      {Error::not_found(shared), "Resource not found: " + shared},
      {Error::file_read(binary), "File read failed: " + binary},
      {Error::file_write("/home/u/plan.md: the file is read-only, not written over"),
       "File write failed: /home/u/plan.md: the file is read-only, not written over"},
      {Error::file_write(history), "File write failed: " + history},
      {Error::database({.code = 1, .extended_code = 1, .message = git}), "Database operation failed: " + git},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // This has to come before the next line, which moves the error away. A failed ASSERT ends the
    // whole test, so later rows are then not checked.
    ASSERT_TRUE(is_told_with_reason(c.error));
    EXPECT_EQ(McpError::core(std::move(c.error)).user_message(), c.expected);
  }
}

TEST(McpErrorText, CoreKeepsItsErrorForLogs) {
  const McpError error = McpError::core(Error::not_found("x"));
  // An ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(error.core_error(), nullptr);
  EXPECT_EQ(error.core_error()->kind(), ErrorKind::NotFound);
  // Errors that did not come from the core have nothing to hand out, so callers must check for
  // null.
  EXPECT_EQ(McpError::invalid_params("t").core_error(), nullptr);
}

}  // namespace
}  // namespace mw::mcp
