/*
 * Checks the JSON form of a Tool: sorted keys, unescaped UTF-8, and how absent annotations differ
 * from empty ones.
 */
#include "mcp/tool.hpp"

#include <gtest/gtest.h>

namespace mw::mcp {
namespace {

// A hint set to false is still written, as destructiveHint shows; only a hint that holds no value
// is left out.
TEST(ToolJson, WritesKeysSortedAndLeavesAbsentHintsOut) {
  const Tool tool{
      .name = "demo",
      .description = "Does a thing \xe2\x80\x94 carefully",
      .inputSchema = {{"type", "object"}, {"properties", nlohmann::json::object()}, {"additionalProperties", false}},
      .annotations = ToolAnnotations{.readOnlyHint = true, .destructiveHint = false},
  };
  // The em dash stays UTF-8: nothing is escaped that need not be.
  EXPECT_EQ(to_json(tool).dump(),
            R"({"annotations":{"destructiveHint":false,"readOnlyHint":true},)"
            "\"description\":\"Does a thing \xe2\x80\x94 carefully\","
            R"("inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},"name":"demo"})");
}

TEST(ToolJson, EmptyAnnotationsStayAnObjectAndMissingOnesLeaveTheKeyOut) {
  Tool tool{.name = "x", .description = "d", .inputSchema = nlohmann::json::object(), .annotations = ToolAnnotations{}};
  EXPECT_EQ(to_json(tool)["annotations"], nlohmann::json::object());
  // Emptying the optional drops the key, whereas a ToolAnnotations without hints still counts as
  // given and is written as {}.
  tool.annotations.reset();
  EXPECT_FALSE(to_json(tool).contains("annotations"));
}

}  // namespace
}  // namespace mw::mcp
