#include "mcp/mcp_error.hpp"

#include <gtest/gtest.h>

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

TEST(McpErrorText, CoreKeepsItsErrorForLogs) {
  const McpError error = McpError::core(Error::not_found("x"));
  ASSERT_NE(error.core_error(), nullptr);
  EXPECT_EQ(error.core_error()->kind(), ErrorKind::NotFound);
  EXPECT_EQ(McpError::invalid_params("t").core_error(), nullptr);
}

}  // namespace
}  // namespace mw::mcp
