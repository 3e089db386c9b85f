// The catalogue an agent reads and the table the server dispatches on must
// describe the same tools with the same arguments: a schema that offers a
// key the body's record does not read (or hides one it does) misleads every
// agent without failing any call.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/tools/catalogue.hpp"
#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/server_fixture.hpp"

namespace mw::mcp::tools {
namespace {

using Keys = std::set<std::string>;

const ToolEntry& entry_of(std::string_view name) {
  const ToolEntry* entry = tool_table().find(name);
  if (entry == nullptr) throw std::invalid_argument("no tool body named " + std::string(name));
  return *entry;
}

TEST(ToolSchema, CatalogueAndDispatchTableNameTheSameToolsInOneOrder) {
  std::vector<std::string_view> listed;
  for (const Tool& tool : get_tools()) listed.push_back(tool.name);
  std::vector<std::string_view> dispatched;
  for (const ToolEntry& entry : tool_table().entries()) dispatched.push_back(entry.name);
  EXPECT_EQ(listed, dispatched);
}

TEST(ToolSchema, EachSchemaOffersExactlyTheKeysItsRecordReads) {
  for (const Tool& tool : get_tools()) {
    SCOPED_TRACE(std::string(tool.name));
    const ToolEntry& entry = entry_of(tool.name);
    Keys offered;
    for (const auto& [key, property] : tool.inputSchema.at("properties").items()) offered.insert(key);
    Keys required;
    for (const nlohmann::json& key : tool.inputSchema.value("required", nlohmann::json::array())) {
      required.insert(key.get<std::string>());
    }

    Keys read;
    Keys must_be_given;
    for (const ParameterKey& key : entry.parameters) {
      read.emplace(key.name);
      if (key.required) must_be_given.emplace(key.name);
    }
    EXPECT_EQ(offered, read);
    EXPECT_EQ(required, must_be_given);
  }
}

// The record a tool is registered with is the one its body decodes: a call
// with null arguments is refused with the expectation text naming it.
class ToolSchemaCalls : public test::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    initialise();
  }
};

TEST_F(ToolSchemaCalls, EachBodyDecodesTheRecordItIsRegisteredWith) {
  for (const ToolEntry& entry : tool_table().entries()) {
    SCOPED_TRACE(std::string(entry.name));
    const nlohmann::json result = call(std::string(entry.name), "null");
    const std::string text = result["content"][0]["text"].get<std::string>();
    if (entry.parameter_record.empty()) {
      // A tool that reads no arguments answers whatever they are.
      EXPECT_EQ(result["isError"], false) << text;
    } else {
      EXPECT_EQ(result["isError"], true);
      EXPECT_NE(text.find("expected struct " + std::string(entry.parameter_record)), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace mw::mcp::tools
