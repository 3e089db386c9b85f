// The hosted backend's rows and replies, read by one set of rules: typed
// fields, defaults for absent keys only, objects only, nothing after the
// value; a failure is the HTTP client's decoding error with the reader's
// text as its cause.

#include <gtest/gtest.h>

#include <string>

#include "core/data/json/json.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/directory_rows.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// Keys without a default, written without braces so that `note_with` can append more to the same
// object. A case that adds one of them again produces a duplicate.
constexpr std::string_view note_keys = R"("id":"n","directory_id":"d","name":"x","created_at":"c","updated_at":"u")";

// The comma is added only when something follows it, since JSON does not allow a trailing one.
std::string note_with(std::string_view more) {
  return "[{" + std::string(note_keys) + (more.empty() ? "" : ",") + std::string(more) + "}]";
}

// The decoding error's cause, or "" when the rows decoded.
std::string cause_of(std::string_view body) {
  auto rows = decode_rows<NoteRow>(body);
  if (rows) return "";
  // `get_if` gives null both for a missing source and for one of another kind, so either is
  // reported as a failed expectation and not as a crash.
  const auto* http = std::get_if<HttpError>(rows.error().source());
  EXPECT_NE(http, nullptr);
  EXPECT_EQ(rows.error().display(), "http: error decoding response body");
  // The placeholder keeps a failure that carries no cause apart from the empty string, which means
  // the rows decoded.
  return http != nullptr ? http->cause.value_or("(none)") : "(none)";
}

TEST(CloudRows, ANoteRowTakesItsDefaultsForAbsentKeysOnly) {
  auto rows = decode_rows<NoteRow>(note_with(""));
  ASSERT_TRUE(rows) << rows.error().debug();
  ASSERT_EQ(rows->size(), 1u);
  const NoteRow& row = rows->front();
  // None of these keys is in the body, so the values come from the row type. Optional fields have
  // no default and stay empty.
  EXPECT_EQ(row.version_number, 1);
  EXPECT_EQ(row.sort_order, 0);
  EXPECT_TRUE(row.sync);
  EXPECT_FALSE(row.is_pinned);
  EXPECT_EQ(row.origin, "discovered");
  EXPECT_EQ(row.content, std::nullopt);

  // Null is accepted here because these fields are optional. It is not a way to ask for a default:
  // the next test shows null refused for `sync` and `origin`.
  auto nulls = decode_rows<NoteRow>(note_with(R"("content":null,"alias":null,"encryption_version":null)"));
  ASSERT_TRUE(nulls) << nulls.error().debug();
  EXPECT_EQ(nulls->front().alias, std::nullopt);
}

TEST(CloudRows, EachKindAcceptsOnlyItsOwnJson) {
  const struct {
    std::string_view more;
    std::string_view cause;  // empty: decodes
  } cases[] = {
      {R"("version_number":7)", ""},
      {R"("version_number":-1)", ""},
      {R"("version_number":7.0)", "[0].version_number: invalid type: floating point `7.0`, expected i64"},
      {R"("version_number":"7")", "[0].version_number: invalid type: string \"7\", expected i64"},
      {R"("version_number":9223372036854775808)",
       "[0].version_number: invalid value: integer `9223372036854775808`, expected i64"},
      {R"("sync":null)", "[0].sync: invalid type: null, expected a boolean"},
      {R"("origin":null)", "[0].origin: invalid type: null, expected a string"},
      {R"("name":"again")", "[0]: duplicate field `name`"},
      {R"("alias":null,"alias":null)", "[0]: duplicate field `alias`"},
      {R"("\u0061lias":"set")", ""},
      {R"("ID":"other","deleted_at":{"nested":[1,2]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.more);
    const std::string cause = cause_of(note_with(c.more));
    if (c.cause.empty()) {
      EXPECT_EQ(cause, "");
    } else {
      // Only the start is compared, as the position that follows depends on the length of each
      // body. That a position is given at all is checked separately.
      EXPECT_TRUE(cause.starts_with(c.cause)) << cause;
      EXPECT_NE(cause.find(" at line 1 column "), std::string::npos) << cause;
    }
  }
  // `cause_of` tells only that the escaped key was accepted. This shows that its value reached the
  // field.
  auto escaped = decode_rows<NoteRow>(note_with(R"("\u0061lias":"set")"));
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->front().alias, "set");
}

TEST(CloudRows, AListReplyIsOneArrayOfObjectsAndNothingAfterIt) {
  EXPECT_EQ(cause_of("[]"), "");
  EXPECT_EQ(cause_of(" [] \n"), "");
  // A row written as an array of values is refused and never read by position. The prefix in front
  // of each cause is the index of the faulty row; faults of the list itself have none.
  const struct {
    std::string_view body;
    std::string_view cause;
  } cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {R"({"id":"n"})", "invalid type: map, expected a sequence"},
      {R"([["n","d","x",null,"c","u"]])", "[0]: invalid type: sequence, expected struct NoteRow"},
      {"[1]", "[0]: invalid type: integer `1`, expected struct NoteRow"},
      {R"([{"id":"n"}])", "[0]: missing field `directory_id`"},
      {"[] x", "trailing characters"},
      {"", ""},  // a syntax failure, whatever its wording
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string cause = cause_of(c.body);
    // Every string starts with an empty one, so for the empty body this is the check that proves a
    // failure.
    EXPECT_FALSE(cause.empty());
    EXPECT_TRUE(cause.starts_with(c.cause)) << cause;
  }
  // Valid rows before a fault are not kept.
  EXPECT_FALSE(decode_rows<NoteRow>(note_with("") + "x"));
}

TEST(CloudRows, TheDirectoryBodyLeavesAnAbsentUserOut) {
  InsertDirectoryRequest body{.id = "i", .parent_id = "root", .name = "Ro\"ot\n", .sort_order = -3};
  // The whole text is compared, which fixes the order of the keys as well. An unset user must
  // leave no key behind, not a null, and the quote and line feed in the name must come out
  // escaped.
  EXPECT_EQ(json::to_string(body), R"({"id":"i","parent_id":"root","name":"Ro\"ot\n","sort_order":-3})");
  body.user_id = "u";
  EXPECT_EQ(json::to_string(body), R"({"id":"i","parent_id":"root","name":"Ro\"ot\n","sort_order":-3,"user_id":"u"})");
}

TEST(CloudRows, DirectoryAndLinkRowsNameWhatIsMissing) {
  auto directories = decode_rows<DirectoryRow>(
      R"([{"id":"a","parent_id":"root","name":"Root","created_at":"c","updated_at":"u","deleted_at":null}])");
  ASSERT_TRUE(directories) << directories.error().debug();
  // An absent order stays empty on a directory, whereas a note row turns it into 0.
  EXPECT_EQ(directories->front().sort_order, std::nullopt);
  // The timestamp is present but null. It is not optional, so the row fails at that field instead
  // of reading as empty.
  auto links = decode_rows<NoteWorkspaceRow>(R"([{"note_id":"n","workspace_id":"w","updated_at":null}])");
  ASSERT_FALSE(links);
  EXPECT_TRUE(std::get<HttpError>(*links.error().source()).cause->starts_with("[0].updated_at: invalid type: null"));
}

// Does for any row type what `cause_of` does for notes. A body that decodes gives an empty string,
// which fails the `starts_with` checks made on the result.
template <class Row>
std::string failure_of(std::string_view body) {
  auto rows = decode_rows<Row>(body);
  if (rows) return "";
  return std::get<HttpError>(*rows.error().source()).cause.value_or("(none)");
}

TEST(CloudRows, EachLabelSideReadsAndWritesItsOwnKeys) {
  auto tags = decode_rows<TagRow>(R"([{"id":"t","name":"n","created_at":"c","updated_at":"u","icon":null}])");
  ASSERT_TRUE(tags) << tags.error().debug();
  // `icon` is left unset on the expected side, so a null icon must give the same label as one that
  // was never sent.
  EXPECT_EQ(to_label(tags->front()), (TagData{.id = "t", .name = "n", .created_at = "c", .updated_at = "u"}));

  EXPECT_TRUE(
      failure_of<WorkspaceRow>(R"([["w"]])").starts_with("[0]: invalid type: sequence, expected struct WorkspaceRow"));
  // One template serves both kinds of label, and the type argument picks the key. Data for the
  // other kind must fail with the missing key named, never be taken as a label id.
  EXPECT_TRUE(
      failure_of<LinkedLabelId<TagData>>(R"([{"workspace_id":"w"}])").starts_with("[0]: missing field `tag_id`"));
  EXPECT_TRUE(failure_of<NoteLabelLink<WorkspaceData>>(R"([{"note_id":"n","tag_id":"t"}])")
                  .starts_with("[0]: missing field `workspace_id`"));
  EXPECT_TRUE(failure_of<LinkedNoteId>(R"([{"note_id":null}])").starts_with("[0].note_id: invalid type: null"));
  auto links = decode_rows<NoteLabelLink<WorkspaceData>>(R"([{"note_id":"n","workspace_id":"w","assigned_at":"a"}])");
  ASSERT_TRUE(links);
  // The key differs by kind, but the value lands in the same field, so code using the links need
  // not know which kind it holds.
  EXPECT_EQ(links->front().label_id, "w");

  // Writing uses the same choice of key as reading: `label_id` goes out as `workspace_id`.
  EXPECT_EQ(json::to_string(InsertNoteLabelRequest<WorkspaceData>{.note_id = "N", .label_id = "W"}),
            R"({"note_id":"N","workspace_id":"W"})");
  EXPECT_EQ(json::to_string(InsertLabelRequest{.id = "i", .name = "n", .icon = "*", .user_id = "u"}),
            R"({"id":"i","name":"n","icon":"*","user_id":"u"})");
  // Fields that are not set are left out, so an update without changes is an empty object and
  // overwrites no column with null.
  EXPECT_EQ(json::to_string(UpdateLabelRequest{}), "{}");
}

}  // namespace
}  // namespace mw::supabase
