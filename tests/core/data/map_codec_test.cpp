// The JSON form of the maps from note ids to lists of tags or workspaces, on
// both reading paths, and written in the map's own order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data/json/map_codec.hpp"
#include "core/data/json/writer.hpp"
#include "core/data/tag.hpp"
#include "tests/core/data/record_test_support.hpp"

namespace mw {
namespace {

using test::fails;
using test::fails_syntax;
using test::writes;
using TagsByNote = std::map<std::string, std::vector<TagData>>;
using WorkspacesByNote = std::map<std::string, std::vector<WorkspaceData>>;

// Runs JSON texts through the map codec and compares the text written back, or the error and the
// path where it arose. This full form of a tag, with its nulls spelled out, serves both as input
// and as expected output, and its keys fit a workspace too.
const std::string tag = R"({"id":"g","name":"t","description":null,"color":null,"icon":null,)"
                        R"("created_at":"c","updated_at":"u"})";

TEST(NoteListMaps, BothPaths) {
  test::run_cases<TagsByNote>({
      {"an empty map", "{}", writes("{}")},
      {"keys in the map's order, an empty list kept", R"({"n2":[)" + tag + R"(],"n1":[]})",
       writes(R"({"n1":[],"n2":[)" + tag + "]}")},
      {"a note named twice: the later list wins", R"({"n1":[)" + tag + R"(],"n1":[]})", writes(R"({"n1":[]})")},
      {"keys unescaped and kept as they are", R"({"n\u0031":[]," N1 ":[],"":[]})", writes(R"({"":[]," N1 ":[],"n1":[]})")},
      {"tags in their short form", R"({"n":[{"id":"g","name":"t","created_at":"c","updated_at":"u"}]})",
       writes(R"({"n":[)" + tag + "]}")},
      {"an array", "[]", fails("invalid type: sequence, expected a map")},
      {"null", "null", fails("invalid type: null, expected a map")},
      {"a list that is null", R"({"n":null})", fails("invalid type: null, expected a sequence", "n")},
      {"a broken tag", R"({"n":[{}]})", fails("missing field `id`", "n[0]")},
      {"a key without a value", R"({"n":})", fails_syntax("expected value", "n"), fails_syntax("expected value")},
  });
  test::run_cases<WorkspacesByNote>({
      {"workspaces by note", R"({"n":[)" + tag + "]}", writes(R"({"n":[)" + tag + "]}")},
      {"a text in place of the list", R"({"n":"w"})", fails("invalid type: string \"w\", expected a sequence", "n")},
  });
}

TEST(NoteListMaps, CompactWriterKeepsTheMapOrderAndEscapes) {
  // Listed out of order on purpose: a must come out before b", whose quote is escaped in a key as
  // in a value.
  const TagsByNote map = {{"b\"", {}}, {"a", {}}};
  EXPECT_EQ(json::to_compact(map), R"({"a":[],"b\"":[]})");
  EXPECT_EQ(json::to_compact(TagsByNote{}), "{}");
}

}  // namespace
}  // namespace mw
