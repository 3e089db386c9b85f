/*
 * Pins the tool catalogue that get_tools() builds: its order, the exact JSON of chosen records,
 * and the rules its schemas and hints follow. Tests either walk the Tool values directly or go
 * through record_of, which looks a tool up by name with find_tool and serialises it with to_json,
 * so that both the stored data and the output are covered. Expected JSON is written as compact
 * dump() text, in which nlohmann's default object type puts keys in sorted order. The tests share
 * no state, since each builds its own catalogue. Adding, removing or moving a tool means changing
 * the name list, the count of 43 and often the totals together.
 */
#include "mcp/tools/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Its own namespace: the `json` below is nlohmann's and must not hide mw::json
// from the rest of mw::mcp::tools.
namespace mw::mcp::tools::catalogue_test {
namespace {

using nlohmann::json;

// The result refers into `tools`, so it is valid only while that vector lives. record_of may pass
// a temporary because to_json finishes within the same full expression; a caller that keeps the
// reference needs a named vector.
const Tool& find_tool(const std::vector<Tool>& tools, std::string_view name) {
  for (const Tool& tool : tools) {
    if (tool.name == name) return tool;
  }
  // GoogleTest turns the exception into a failure of the running test, so a mistyped name shows up
  // with its text instead of comparing against some default tool.
  throw std::invalid_argument("no tool named " + std::string(name));
}

// The serialised record of one tool, found by name.
json record_of(std::string_view name) { return to_json(find_tool(get_tools(), name)); }

TEST(Catalogue, HoldsTheFortyThreeToolsInCatalogueOrder) {
  const std::vector<std::string_view> expected = {
      "list_notes",       "read_note",        "get_note",         "create_note",      "edit_note",
      "delete_note",      "rename_note",      "move_note",        "set_note_alias",   "toggle_note_pin",
      "search_notes",     "discover_files",   "track_file",       "list_directories", "create_directory",
      "rename_directory", "delete_directory", "move_directory",   "list_tags",        "create_tag",
      "update_tag",       "delete_tag",       "tag_note",         "untag_note",       "list_workspaces",
      "create_workspace", "update_workspace", "delete_workspace", "assign_workspace", "unassign_workspace",
      "list_mirrors",     "setup_mirror",     "update_mirror",    "delete_mirror",    "sync_mirrors",
      "version_history",  "read_version",     "diff_versions",    "restore_version",  "list_conflicts",
      "get_conflict",     "resolve_conflict", "list_devices",
  };
  const std::vector<Tool> tools = get_tools();
  // Stops here on a wrong count, before the longer comparison of names.
  ASSERT_EQ(tools.size(), 43u);
  // Capacity equal to size shows that the vector was given its full room at once. One grown by
  // doubling from empty would pass through 32 and end at 64 for 43 entries.
  EXPECT_EQ(tools.capacity(), 43u);

  std::vector<std::string_view> names;
  for (const Tool& tool : tools) names.push_back(tool.name);
  // Vector equality compares position by position, so two swapped tools fail even though the same
  // names are present.
  EXPECT_EQ(names, expected);
  // A set drops repeats, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
}

// Compares the full record, so an extra or missing key at any level fails. The tool takes no
// arguments: `properties` is an empty object rather than absent, while `required` is left out.
TEST(Catalogue, ListDevicesSerialisesWhole) {
  EXPECT_EQ(
      record_of("list_devices").dump(),
      R"({"annotations":{"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true},)"
      R"("description":"List all registered devices connected to this Marblewick instance.",)"
      R"("inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},"name":"list_devices"})");
}

// A tool with no hint set still sends `annotations` as {}, which is different from having no such
// key.
TEST(Catalogue, DeleteNoteCarriesTheEmptyAnnotationsObject) {
  const json record = record_of("delete_note");
  // Has to be an ASSERT: `record` is const, and nlohmann's const operator[] must not be used with
  // a key that is absent.
  ASSERT_TRUE(record.contains("annotations"));
  EXPECT_EQ(record["annotations"].dump(), "{}");
}

// An unset hint is omitted, neither written as null nor filled in with a default, so three of the
// four hints appear here.
TEST(Catalogue, ReadNoteLeavesOpenWorldHintOut) {
  EXPECT_EQ(record_of("read_note")["annotations"].dump(),
            R"({"destructiveHint":false,"idempotentHint":true,"readOnlyHint":true})");
}

TEST(Catalogue, WriteToolsCarryOnlyTheirPresentHints) {
  EXPECT_EQ(record_of("create_note")["annotations"].dump(), R"({"destructiveHint":false})");
  EXPECT_EQ(record_of("toggle_note_pin")["annotations"].dump(), R"({"destructiveHint":false,"openWorldHint":false})");
  EXPECT_EQ(record_of("delete_tag")["annotations"].dump(), R"({"openWorldHint":false})");
}

// Each hint is either unset or holds one fixed value: readOnlyHint true, destructiveHint false,
// idempotentHint true, openWorldHint false. An unset optional differs from both true and false and
// so passes the checks below.
TEST(Catalogue, EveryEntryHasAnnotationsAndHintsKeepTheirOneValue) {
  std::vector<std::string_view> empty;
  for (const Tool& tool : get_tools()) {
    ASSERT_TRUE(tool.annotations.has_value()) << tool.name;
    const ToolAnnotations& hints = *tool.annotations;
    EXPECT_NE(hints.readOnlyHint, std::optional(false)) << tool.name;
    EXPECT_NE(hints.destructiveHint, std::optional(true)) << tool.name;
    EXPECT_NE(hints.idempotentHint, std::optional(false)) << tool.name;
    EXPECT_NE(hints.openWorldHint, std::optional(true)) << tool.name;
    // A default ToolAnnotations has no hint set, so this gathers the tools whose annotations
    // serialise as {}. The views are read after the loop, when the temporary vector is gone, so
    // Tool::name must point at text that outlives it.
    if (hints == ToolAnnotations{}) empty.push_back(tool.name);
  }
  EXPECT_EQ(empty, (std::vector<std::string_view>{"delete_note", "delete_directory", "delete_mirror", "restore_version",
                                                  "resolve_conflict"}));
}

TEST(Catalogue, LimitBoundsAndDefaultComeOutAsIntegers) {
  // Taken by value on purpose: the chain of operator[] refers into the temporary from record_of,
  // which ends with this statement.
  const json limit = record_of("search_notes")["inputSchema"]["properties"]["limit"];
  EXPECT_EQ(limit.dump(),
            R"({"default":50,"description":"Maximum results (1-1000). Default: 50.","maximum":1000,"minimum":1,)"
            R"("type":"integer"})");
  // Checks the stored number type as well as the text. A bound kept as a double would be dumped as
  // 1000.0.
  for (const char* key : {"default", "maximum", "minimum"}) {
    EXPECT_TRUE(limit[key].is_number_integer()) << key;
  }
}

// Object keys come out sorted but arrays do not: `required` starts with note_id, while
// `properties` starts with from_version. The same holds for enum values, where auto_merge stays
// last.
TEST(Catalogue, ArraysKeepTheirStoredOrder) {
  const json diff = record_of("diff_versions")["inputSchema"];
  EXPECT_EQ(diff["required"].dump(), R"(["note_id","from_version","to_version"])");
  EXPECT_EQ(
      diff["properties"].dump(),
      R"({"from_version":{"description":"The older version number (must be >= 1).","minimum":1,"type":"integer"},)"
      R"("note_id":{"description":"The UUID of the note.","type":"string"},)"
      R"("to_version":{"description":"The newer version number (must be >= 1).","minimum":1,"type":"integer"}})");
  EXPECT_EQ(record_of("resolve_conflict")["inputSchema"]["properties"]["resolution"]["enum"].dump(),
            R"(["keep_local","keep_remote","auto_merge"])");
  EXPECT_EQ(record_of("track_file")["inputSchema"]["properties"]["method"].dump(),
            R"({"default":"frontmatter","description":"'frontmatter' adds YAML frontmatter (default). 'html_comment' )"
            R"(adds an invisible HTML comment (ideal for READMEs).","enum":["frontmatter","html_comment"],)"
            R"("type":"string"})");
}

TEST(Catalogue, EmDashesAreOneUtf8Character) {
  // Kept in a named vector because find_tool below returns references into it.
  const std::vector<Tool> tools = get_tools();
  const std::string_view dash = "\xe2\x80\x94";
  std::vector<std::string_view> with_dash;
  for (const Tool& tool : tools) {
    if (tool.description.find(dash) != std::string_view::npos) with_dash.push_back(tool.name);
  }
  EXPECT_EQ(with_dash, (std::vector<std::string_view>{"edit_note", "create_tag", "list_workspaces", "read_version"}));
  // size() counts bytes, so the dash adds three to the total. A dash that had been encoded twice
  // would make the description longer.
  EXPECT_EQ(find_tool(tools, "edit_note").description.size(), 301u);
  // The space after \x94 matters: a hex escape takes in every hex digit that follows, and the d of
  // "different" is one.
  EXPECT_EQ(find_tool(tools, "create_tag").description,
            "Create a new tag. Tags are labels for categorizing notes \xe2\x80\x94 different from workspaces, which "
            "are virtual folders.");
}

// Any schema key or property key outside the two sets fails, so a new kind of constraint has to be
// added here first. An ASSERT that fails ends the whole test, leaving later tools unchecked; the
// traces name the tool and property it stopped at.
TEST(Catalogue, SchemasFollowTheSharedShape) {
  const std::set<std::string> top_keys = {"additionalProperties", "properties", "required", "type"};
  const std::set<std::string> property_keys = {"type", "description", "default", "enum", "minimum", "maximum"};
  for (const Tool& tool : get_tools()) {
    SCOPED_TRACE(std::string(tool.name));
    const json& schema = tool.inputSchema;
    ASSERT_TRUE(schema.is_object());
    EXPECT_EQ(schema.at("type"), "object");
    EXPECT_EQ(schema.at("additionalProperties"), false);
    ASSERT_TRUE(schema.at("properties").is_object());
    for (const auto& [key, value] : schema.items()) EXPECT_TRUE(top_keys.contains(key)) << key;

    for (const auto& [name, property] : schema.at("properties").items()) {
      SCOPED_TRACE(name);
      for (const auto& [key, value] : property.items()) EXPECT_TRUE(property_keys.contains(key)) << key;
      ASSERT_TRUE(property.at("description").is_string());
      const std::string type = property.at("type");
      // The default check below treats whatever is neither string nor integer as boolean, which is
      // right only once this has passed.
      ASSERT_TRUE(type == "string" || type == "integer" || type == "boolean") << type;
      if (property.contains("default")) {
        const json& value = property["default"];
        EXPECT_TRUE(type == "string"    ? value.is_string()
                    : type == "integer" ? value.is_number_integer()
                                        : value.is_boolean());
      }
      if (property.contains("enum")) {
        EXPECT_EQ(type, "string");
        ASSERT_TRUE(property["enum"].is_array());
        for (const json& value : property["enum"]) EXPECT_TRUE(value.is_string());
      }
      // Bounds are optional, but only an integer property may have them, and they may not be
      // negative.
      for (const char* bound : {"minimum", "maximum"}) {
        if (!property.contains(bound)) continue;
        EXPECT_EQ(type, "integer");
        EXPECT_TRUE(property[bound].is_number_integer());
        EXPECT_GE(property[bound].get<long long>(), 0);
      }
    }

    // A tool without mandatory arguments omits the key. An empty array is refused below, so there
    // is just one way to say that nothing is required.
    if (!schema.contains("required")) continue;
    const json& required = schema["required"];
    ASSERT_TRUE(required.is_array());
    EXPECT_FALSE(required.empty());
    // A required name that is no property could never be met, as additionalProperties is false.
    for (const json& name : required) EXPECT_TRUE(schema["properties"].contains(name.get<std::string>())) << name;
  }
}

TEST(Catalogue, TotalsAcrossTheCatalogue) {
  int strings = 0, integers = 0, booleans = 0;
  std::vector<std::string_view> without_required, without_properties;
  for (const Tool& tool : get_tools()) {
    if (!tool.inputSchema.contains("required")) without_required.push_back(tool.name);
    if (tool.inputSchema["properties"].empty()) without_properties.push_back(tool.name);
    for (const auto& [name, property] : tool.inputSchema["properties"].items()) {
      const std::string type = property["type"];
      // Each comparison adds 0 or 1. A property of some fourth type would be counted nowhere and
      // lower the sum of 84, which is 74 + 7 + 3.
      strings += type == "string";
      integers += type == "integer";
      booleans += type == "boolean";
    }
  }
  EXPECT_EQ(strings + integers + booleans, 84);
  EXPECT_EQ(strings, 74);
  EXPECT_EQ(integers, 7);
  EXPECT_EQ(booleans, 3);
  // Nine tools need no argument, yet only the four listed next have no properties; the other five,
  // such as search_notes, take optional ones.
  EXPECT_EQ(without_required, (std::vector<std::string_view>{"list_notes", "search_notes", "list_directories",
                                                             "list_tags", "list_workspaces", "list_mirrors",
                                                             "sync_mirrors", "list_conflicts", "list_devices"}));
  EXPECT_EQ(without_properties,
            (std::vector<std::string_view>{"list_tags", "list_workspaces", "list_mirrors", "list_devices"}));
}

// Guards against catalogues that share data: a change to one vector, or to a schema inside it,
// must reach neither an earlier nor a later one.
TEST(Catalogue, EachCallBuildsItsOwnEqualCatalogue) {
  std::vector<Tool> first = get_tools();
  const std::vector<Tool> second = get_tools();
  ASSERT_EQ(first, second);

  // Entry 0 is list_notes. Erasing an absent key would do nothing, so the check on second[0] also
  // shows that "recursive" was there to erase.
  first[0].inputSchema["properties"].erase("recursive");
  first.pop_back();
  EXPECT_TRUE(second[0].inputSchema["properties"].contains("recursive"));
  EXPECT_EQ(second.size(), 43u);
  EXPECT_EQ(second, get_tools());
}

}  // namespace
}  // namespace mw::mcp::tools::catalogue_test
