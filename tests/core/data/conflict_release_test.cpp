// JSON forms of conflicts, update results, releases and device versions; the
// text forms of their enumerations; and the rendering of stored timestamps.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/data/release.hpp"
#include "core/data/timestamp.hpp"
#include "tests/core/data/record_test_support.hpp"

namespace mw {
namespace {

using test::Case;
using test::ErrorText;
using test::Fields;
using test::fails;
using test::fails_syntax;
using test::writes;

// ---- conflicts -----------------------------------------------------------------

const Fields kGitHub = {
    {"base_commit", R"("1a2b3c")"},
    {"remote_commit", R"("4d5e6f")"},
    {"base_content_hash", R"("aa11")"},
    {"remote_content_hash", R"("bb22")"},
};

// Every field, in declaration order.
const Fields kConflict = {
    {"id", R"("c-1")"},
    {"note_id", R"("n-1")"},
    {"base_version", "2"},
    {"local_version", "3"},
    {"remote_version", "4"},
    {"base_content", R"("base\n")"},
    {"local_content", R"("local\n")"},
    {"remote_content", R"("remote\n")"},
    {"local_device_id", R"("dev-1")"},
    {"remote_device_id", R"("dev-2")"},
    {"conflict_path", R"("notes/plan.md")"},
    {"resolved", "true"},
    {"resolution", R"("KeepLocal")"},
    {"created_at", R"("2025-03-01T09:30:05.250Z")"},
    {"resolved_at", R"("2025-03-01T10:00:00Z")"},
    {"source", R"("github")"},
    {"github_metadata", kGitHub.object()},
};

// Only the ten keys a conflict needs.
const Fields kConflictRequired = {
    {"id", R"("c-1")"},
    {"note_id", R"("n-1")"},
    {"base_version", "1"},
    {"local_version", "1"},
    {"remote_version", "2"},
    {"base_content", R"("b")"},
    {"local_content", R"("l")"},
    {"remote_content", R"("r")"},
    {"resolved", "false"},
    {"created_at", R"("2025-03-01T09:30:05Z")"},
};

// kConflictRequired written back: sixteen keys, five null, no GitHub data.
const Fields kConflictRequiredWritten = {
    {"id", R"("c-1")"},
    {"note_id", R"("n-1")"},
    {"base_version", "1"},
    {"local_version", "1"},
    {"remote_version", "2"},
    {"base_content", R"("b")"},
    {"local_content", R"("l")"},
    {"remote_content", R"("r")"},
    {"local_device_id", "null"},
    {"remote_device_id", "null"},
    {"conflict_path", "null"},
    {"resolved", "false"},
    {"resolution", "null"},
    {"created_at", R"("2025-03-01T09:30:05Z")"},
    {"resolved_at", "null"},
    {"source", R"("supabase")"},
};

TEST(ConflictRecords, ShareTheRecordForm) {
  // The seven keys not listed as required may be absent from an object. The array form is
  // stricter, since a value there is known only by its place: array_min is 15 and not 10, because
  // only the last two fields, source and github_metadata, can be left off the end. An absent
  // local_device_id in the middle has to be given as null.
  test::check_shape<ConflictInfo>({
      .name = "ConflictInfo",
      .sample = kConflict,
      .required = {"id", "note_id", "base_version", "local_version", "remote_version", "base_content",
                   "local_content", "remote_content", "resolved", "created_at"},
      .array_min = 15,
  });
  // All four texts are required and no smaller array_min is given, which agrees with the
  // GitHubMetadata test below, where an array of three texts is refused. A fifth field would also
  // change the element count in that message.
  test::check_shape<GitHubConflictMetadata>({
      .name = "GitHubConflictMetadata",
      .sample = kGitHub,
      .required = {"base_commit", "remote_commit", "base_content_hash", "remote_content_hash"},
  });
}

// Inputs are variations of c and expected outputs variations of w, because reading and writing are
// not mirror images. An absent optional text comes back as null and an absent source as supabase,
// while absent metadata gets no key at all.
TEST(ConflictRecords, OptionalAndDefaultedFields) {
  const Fields& c = kConflictRequired;
  const Fields& w = kConflictRequiredWritten;
  // With note_id and created_at both gone, the one declared first is named, whatever the order of
  // removal. A key counts as seen even when its value was null, so null followed by AutoMerge is a
  // duplicate and not a late value. Unknown keys are skipped and not written back. The resolution
  // is read as plain text and is not matched against the ConflictResolution names, so any wording
  // survives the round trip.
  test::run_cases<ConflictInfo>({
      {"ten required keys", c.object(), writes(w.object())},
      {"null metadata is left out", c.with("github_metadata", "null").object(), writes(w.object())},
      {"explicit nulls for the optional texts",
       c.with("local_device_id", "null").with("remote_device_id", "null").with("conflict_path", "null")
           .with("resolution", "null").with("resolved_at", "null").object(),
       writes(w.object())},
      {"without resolved", c.without("resolved").object(), fails("missing field `resolved`")},
      {"without note_id and created_at the first missing is note_id",
       c.without("created_at").without("note_id").object(), fails("missing field `note_id`")},
      {"extra keys of a cloud row", c.front("user_id", R"("u-1")").plus("note_name", R"("Plan")").object(),
       writes(w.object())},
      {"resolution holds any text", c.with("resolution", R"("keep-REMOTE, maybe")").object(),
       writes(w.with("resolution", R"("keep-REMOTE, maybe")").object())},
      {"resolution repeated after null", c.front("resolution", "null").plus("resolution", R"("AutoMerge")").object(),
       fails("duplicate field `resolution`")},
      {"resolved null", c.with("resolved", "null").object(), fails("invalid type: null, expected a boolean", "resolved")},
  });
}

TEST(ConflictRecords, VersionNumbers) {
  const Fields& c = kConflictRequired;
  const Fields& w = kConflictRequiredWritten;
  // The kind of number decides the wording. 9223372036854775808 is 2^63, still an integer but one
  // too many for i64, so it is an invalid value. 3.5 and the quoted 1 are of another kind
  // altogether, so they are an invalid type. Nothing is rounded or converted, and the lower bound
  // -2^63 is accepted although no real version would be negative.
  test::run_cases<ConflictInfo>({
      {"smallest i64", c.with("base_version", "-9223372036854775808").object(),
       writes(w.with("base_version", "-9223372036854775808").object())},
      {"largest i64", c.with("remote_version", "9223372036854775807").object(),
       writes(w.with("remote_version", "9223372036854775807").object())},
      {"one above the largest", c.with("local_version", "9223372036854775808").object(),
       fails("invalid value: integer `9223372036854775808`, expected i64", "local_version")},
      {"a fraction", c.with("local_version", "3.5").object(),
       fails("invalid type: floating point `3.5`, expected i64", "local_version")},
      {"a string", c.with("base_version", R"("1")").object(),
       fails("invalid type: string \"1\", expected i64", "base_version")},
      {"a number for a text", c.with("base_content", "1").object(),
       fails("invalid type: integer `1`, expected a string", "base_content")},
  });
}

TEST(ConflictRecords, Source) {
  const Fields& c = kConflictRequired;
  const Fields& w = kConflictRequiredWritten;
  // The list of accepted names ends each unknown-variant message in declaration order, so a new
  // source changes this text.
  const std::string list = "expected `supabase` or `github`";
  // A row with two outcomes gives the text reader's first and the buffered reader's second. The
  // text reader stops at a byte that cannot begin an enumeration and reports bad syntax, while the
  // buffered one already holds a value and can name its type. The key is absent from c, so with()
  // adds it here, whereas w has a source that with() replaces.
  test::run_cases<ConflictInfo>({
      {"github", c.with("source", R"("github")").object(), writes(w.with("source", R"("github")").object())},
      {"supabase", c.with("source", R"("supabase")").object(), writes(w.object())},
      {"capitals are refused", c.with("source", R"("GitHub")").object(),
       fails("unknown variant `GitHub`, " + list, "source")},
      {"one-entry object", c.with("source", R"({"github":null})").object(),
       writes(w.with("source", R"("github")").object())},
      {"null", c.with("source", "null").object(), fails_syntax("expected value", "source"),
       fails("invalid type: null, expected string or map", "source")},
      {"a boolean", c.with("source", "true").object(), fails_syntax("expected value", "source"),
       fails("invalid type: boolean `true`, expected string or map", "source")},
  });
  // The default member value has to agree with what an absent source key reads as, which the
  // written form of kConflictRequired above shows to be supabase.
  EXPECT_EQ(ConflictInfo{}.source, ConflictSource::Supabase);
}

TEST(ConflictRecords, GitHubMetadata) {
  const Fields& c = kConflictRequired;
  const Fields& w = kConflictRequiredWritten;
  // The metadata is the last field, so adding it at the end of w gives the seventeen keys in the
  // order they are written.
  const std::string with_metadata = w.plus("github_metadata", kGitHub.object()).object();
  // The nested record takes both the object and the array form but is written back as an object. A
  // JSON text inside a string is not unpacked. The path in a failure shows how deep the fault
  // lies: a wrong length or a missing key belongs to github_metadata as a whole, a wrong value to
  // github_metadata.base_commit.
  test::run_cases<ConflictInfo>({
      {"an object", c.with("github_metadata", kGitHub.object()).object(), writes(with_metadata)},
      {"an array of the four texts", c.with("github_metadata", kGitHub.array()).object(), writes(with_metadata)},
      {"an extra key inside", c.with("github_metadata", kGitHub.plus("branch", R"("main")").object()).object(),
       writes(with_metadata)},
      {"a string holding the object", c.with("github_metadata", R"("{\"base_commit\":\"1a2b3c\"}")").object(),
       fails(R"(invalid type: string "{\"base_commit\":\"1a2b3c\"}", expected struct GitHubConflictMetadata)",
             "github_metadata")},
      {"a number", c.with("github_metadata", "5").object(),
       fails("invalid type: integer `5`, expected struct GitHubConflictMetadata", "github_metadata")},
      {"a boolean", c.with("github_metadata", "false").object(),
       fails("invalid type: boolean `false`, expected struct GitHubConflictMetadata", "github_metadata")},
      {"without remote_content_hash", c.with("github_metadata", kGitHub.without("remote_content_hash").object()).object(),
       fails("missing field `remote_content_hash`", "github_metadata")},
      {"three texts", c.with("github_metadata", kGitHub.array_of(3)).object(),
       fails("invalid length 3, expected struct GitHubConflictMetadata with 4 elements", "github_metadata")},
      {"a wrong text inside", c.with("github_metadata", kGitHub.with("base_commit", "7").object()).object(),
       fails("invalid type: integer `7`, expected a string", "github_metadata.base_commit")},
  });
}

TEST(ConflictRecords, ArrayForm) {
  const Fields& w = kConflictRequiredWritten;
  // The closing bracket is left off so that each row can add its own tail. The fifteenth value is
  // the null of resolved_at, the last place that has to be filled.
  const std::string fifteen = R"(["c-1","n-1",1,1,2,"b","l","r",null,null,null,false,null,"2025-03-01T09:30:05Z",null)";
  // The message for a short array names all 17 elements, though 15 are enough. In the row of
  // fourteen, the x stands in the place of created_at and is taken as it is, so the reading fails
  // only when resolved_at is missing. With eighteen values the text reader stops at the first one
  // it has no field for, while the buffered reader knows the whole length and reports it.
  test::run_cases<ConflictInfo>({
      {"fifteen values", fifteen + "]", writes(w.object())},
      {"sixteen values", fifteen + R"(,"github"])", writes(w.with("source", R"("github")").object())},
      {"seventeen values with null metadata", fifteen + R"(,"supabase",null])", writes(w.object())},
      {"seventeen values with metadata as an array", fifteen + ",\"github\"," + kGitHub.array() + "]",
       writes(w.with("source", R"("github")").plus("github_metadata", kGitHub.object()).object())},
      {"fourteen values", R"(["c-1","n-1",1,1,2,"b","l","r",null,null,null,false,null,"x"])",
       fails("invalid length 14, expected struct ConflictInfo with 17 elements")},
      {"eighteen values", fifteen + R"(,"supabase",null,null])", fails_syntax("trailing characters"),
       fails("invalid length 18, expected 17 elements in sequence")},
  });
}

TEST(ConflictRecords, FailureTextsCarryTheirPosition) {
  test::check_error_texts<ConflictInfo>({
      {R"({"github_metadata":"x"})",
       "github_metadata: invalid type: string \"x\", expected struct GitHubConflictMetadata at line 1 column 22"},
      {"{\n\"source\": \"GitHub\"\n}",
       "source: unknown variant `GitHub`, expected `supabase` or `github` at line 2 column 18"},
  });
}

// These names bind only the enumeration. A ConflictInfo keeps its resolution as free text, so a
// value refused here can still be read and written as part of a conflict.
TEST(ConflictResolutionForms, TextsAreTheNames) {
  const std::pair<ConflictResolution, std::string> rows[] = {
      {ConflictResolution::KeepLocal, "KeepLocal"},
      {ConflictResolution::KeepRemote, "KeepRemote"},
      {ConflictResolution::AutoMerge, "AutoMerge"},
  };
  // The bare text and the serialised form must stay in step: the second is the first in quotes,
  // and each has to lead back to the same value.
  for (const auto& [value, text] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(to_text(value), text);
    EXPECT_EQ(json::to_string(value), '"' + text + '"');
    EXPECT_EQ(from_str<ConflictResolution>(text), value);
    EXPECT_EQ(test::read_both<ConflictResolution>('"' + text + '"'), value);
  }
  // Matching is exact in case and spacing. The braces hold character pointers, so each turn
  // converts one to a std::string, which the concatenation in the trace needs.
  for (const std::string text : {"keeplocal", "Keep Local", "KEEPREMOTE", ""}) {
    SCOPED_TRACE("text: '" + text + "'");
    EXPECT_FALSE(from_str<ConflictResolution>(text).has_value());
  }
}

// ---- update results -------------------------------------------------------------

TEST(UpdateResultForm, Cases) {
  // The nested conflict goes in with ten keys and comes out with sixteen, so the rows need both
  // texts.
  const std::string conflict = kConflictRequired.object();
  const std::string conflict_written = kConflictRequiredWritten.object();
  const std::string names = "expected `Success` or `Conflict`";
  // The single key picks the alternative and its value is read as that alternative's content.
  // Paths leave the key out: a null version is reported under new_version and a bad source under
  // source, with no Success or Conflict before them. A bare string names an alternative without
  // content, which neither accepts. On a second key the text reader fails because it wants the
  // closing brace after one entry, while the buffered reader objects to the map as a whole. Only
  // the text reader names UpdateResult::Success when the content is a number or a string.
  test::run_cases<UpdateResult>({
      {"success as an object", R"({"Success":{"new_version":7}})", writes(R"({"Success":{"new_version":7}})")},
      {"success with further keys", R"({"Success":{"at":"x","new_version":7,"note":{"id":1}}})",
       writes(R"({"Success":{"new_version":7}})")},
      {"success as a one-element array", R"({"Success":[7]})", writes(R"({"Success":{"new_version":7}})")},
      {"a negative version", R"({"Success":{"new_version":-9223372036854775808}})",
       writes(R"({"Success":{"new_version":-9223372036854775808}})")},
      {"success as a bare number", R"({"Success":7})",
       fails("invalid type: integer `7`, expected struct variant UpdateResult::Success"),
       fails("invalid type: integer `7`, expected struct variant")},
      {"success as a text", R"({"Success":"7"})",
       fails("invalid type: string \"7\", expected struct variant UpdateResult::Success"),
       fails("invalid type: string \"7\", expected struct variant")},
      {"success without new_version", R"({"Success":{}})", fails("missing field `new_version`")},
      {"success with a null version", R"({"Success":{"new_version":null}})",
       fails("invalid type: null, expected i64", "new_version")},
      {"success as an empty array", R"({"Success":[]})",
       fails("invalid length 0, expected struct variant UpdateResult::Success with 1 element")},
      {"success as an array of two", R"({"Success":[7,8]})", fails_syntax("trailing characters"),
       fails("invalid length 2, expected 1 element in sequence")},
      {"the bare string Success", R"("Success")", fails("invalid type: unit variant, expected struct variant")},
      {"the bare string Conflict", R"("Conflict")", fails("invalid type: unit variant, expected newtype variant")},
      {"a lower-case key", R"({"success":{"new_version":7}})", fails("unknown variant `success`, " + names)},
      {"an unknown name", R"("Merged")", fails("unknown variant `Merged`, " + names)},
      {"an empty object", "{}", fails_syntax("expected value"),
       fails("invalid value: map, expected map with a single key")},
      {"a second key", R"({"Success":{"new_version":7},"Conflict":)" + conflict + "}", fails_syntax("expected value"),
       fails("invalid value: map, expected map with a single key")},
      {"null", "null", fails_syntax("expected value"), fails("invalid type: null, expected string or map")},
      {"an array", R"(["Success",{"new_version":7}])", fails_syntax("expected value"),
       fails("invalid type: sequence, expected string or map")},
      {"a conflict", R"({"Conflict":)" + conflict + "}", writes(R"({"Conflict":)" + conflict_written + "}")},
      {"a conflict with every field", R"({"Conflict":)" + kConflict.object() + "}",
       writes(R"({"Conflict":)" + kConflict.object() + "}")},
      {"a conflict in the array form", R"({"Conflict":)" + kConflict.array() + "}",
       writes(R"({"Conflict":)" + kConflict.object() + "}")},
      {"a conflict that fails inside", R"({"Conflict":)" + kConflictRequired.without("resolved").object() + "}",
       fails("missing field `resolved`")},
      {"a conflict with a bad source", R"({"Conflict":)" + kConflictRequired.with("source", R"("git")").object() + "}",
       fails("unknown variant `git`, expected `supabase` or `github`", "source")},
      {"a conflict given as null", R"({"Conflict":null})", fails("invalid type: null, expected struct ConflictInfo")},
  });
}

// Cases compares texts only. Here the value in memory is looked at, so that two errors which
// cancel out between reading and writing would still show.
TEST(UpdateResultForm, Values) {
  const auto success = test::read_both<UpdateResult>(R"({"Success":[42]})");
  // This has to be a fatal check, since the next line dereferences the result.
  ASSERT_TRUE(success.has_value());
  // Also fatal, because std::get throws when the variant holds the other alternative.
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(success->outcome));
  EXPECT_EQ(std::get<UpdateResult::Success>(success->outcome).new_version, 42);

  const auto conflict = test::read_both<UpdateResult>(R"({"Conflict":)" + kConflict.object() + "}");
  ASSERT_TRUE(conflict.has_value());
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(conflict->outcome));
  // The reference points into conflict, so that variable must stay alive and unchanged until the
  // last use of info below.
  const ConflictInfo& info = std::get<UpdateResult::Conflict>(conflict->outcome).conflict;
  EXPECT_EQ(info.local_content, "local\n");
  EXPECT_EQ(info.source, ConflictSource::GitHub);
  ASSERT_TRUE(info.github_metadata.has_value());
  EXPECT_EQ(info.github_metadata->remote_content_hash, "bb22");

  UpdateResult built{UpdateResult::Conflict{info}};
  // The sample sets all seventeen fields, so the text comes back unchanged. A conflict with only
  // the required keys would gain its nulls and its source here.
  EXPECT_EQ(json::to_string(built), R"({"Conflict":)" + kConflict.object() + "}");
  // The version is a signed number and no lower bound is applied, so -1 is written like any other.
  EXPECT_EQ(json::to_string(UpdateResult{UpdateResult::Success{-1}}), R"({"Success":{"new_version":-1}})");

  // An unknown name is found as soon as the key ends, at its closing quote in column 10. A missing
  // field is known only when the inner object closes, so the second position is the first closing
  // brace, column 13.
  test::check_error_texts<UpdateResult>({
      {R"({"success":{}})", "unknown variant `success`, expected `Success` or `Conflict` at line 1 column 10"},
      {R"({"Success":{}})", "missing field `new_version` at line 1 column 13"},
  });
}

// ---- releases and device versions -------------------------------------------------

const Fields kRelease = {
    {"id", R"("rel-1")"},
    {"version", R"("1.4.0-beta.2+build.7")"},
    {"platform", R"("linux")"},
    {"arch", R"("aarch64")"},
    {"download_url", R"("https://example.com/marblewick-1.4.0.tar.gz")"},
    {"checksum_sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")"},
    {"signature_ed25519", R"("ab01")"},
    {"release_notes", R"("Fixes.\n- one")"},
    {"min_required_version", R"("1.2.0")"},
    {"is_critical", "true"},
    {"is_yanked", "false"},
    {"file_size", "1048576"},
    {"released_at", R"("2025-03-01T09:30:05.250+00:00")"},
};

// Only last_update may be absent. It is the fourth of six values, so the array form cannot do
// without it and has to give null in its place.
const Fields kDeviceVersion = {
    {"device_id", R"("dev-1")"},
    {"current_version", R"("1.3.9")"},
    {"last_check", R"("2025-03-01T09:30:05Z")"},
    {"last_update", R"("2025-02-01T00:00:00Z")"},
    {"update_channel", R"("beta")"},
    {"auto_update", "true"},
};

// With three or more names the message says "expected one of" and lists them with commas, while
// the two-name enumerations above join theirs with "or". The order is that of declaration.
const std::string kPlatformList = "expected one of `macos`, `ios`, `linux`, `windows`, `tui`";
const std::string kArchList = "expected one of `x86_64`, `aarch64`, `universal`";
const std::string kChannelList = "expected one of `stable`, `beta`, `alpha`";

TEST(ReleaseRecords, ShareTheRecordForm) {
  // Thirteen fields, ten of them required. The optional arch, release_notes and
  // min_required_version lie before other required fields, so an array can't be shortened by
  // leaving them out, and the row of twelve values further down is refused.
  test::check_shape<AppRelease>({
      .name = "AppRelease",
      .sample = kRelease,
      .required = {"id", "version", "platform", "download_url", "checksum_sha256", "signature_ed25519",
                   "is_critical", "is_yanked", "file_size", "released_at"},
  });
  // The update channel and the auto_update flag have no default, so a row without either is
  // refused and not filled in.
  test::check_shape<DeviceVersion>({
      .name = "DeviceVersion",
      .sample = kDeviceVersion,
      .required = {"device_id", "current_version", "last_check", "update_channel", "auto_update"},
  });
}

TEST(ReleaseRecords, AppReleaseCases) {
  const Fields& r = kRelease;
  // Absent and null optionals are written alike, as null, unlike the metadata of a conflict, which
  // is left out.
  const std::string three_null =
      r.with("arch", "null").with("release_notes", "null").with("min_required_version", "null").object();
  // Null is fine for arch, which is optional, but not for platform. The size is a signed number
  // without a range check, so -5 passes. Checksums are not checked for length or letter case, and
  // released_at keeps its +00:00 ending and is not turned into Z, so these texts leave exactly as
  // they came. An unknown key may hold a value of any depth, which is skipped whole. Twelve values
  // lack only released_at.
  test::run_cases<AppRelease>({
      {"without the three optionals", r.without("arch").without("release_notes").without("min_required_version").object(),
       writes(three_null)},
      {"a null arch", r.with("arch", "null").object(), writes(r.with("arch", "null").object())},
      {"arch as a one-entry object", r.with("arch", R"({"universal":null})").object(),
       writes(r.with("arch", R"("universal")").object())},
      {"a platform in other letter case", r.with("platform", R"("macOS")").object(),
       fails("unknown variant `macOS`, " + kPlatformList, "platform")},
      {"an architecture outside the three", r.with("arch", R"("arm64")").object(),
       fails("unknown variant `arm64`, " + kArchList, "arch")},
      {"a null platform", r.with("platform", "null").object(), fails_syntax("expected value", "platform"),
       fails("invalid type: null, expected string or map", "platform")},
      {"a negative file size", r.with("file_size", "-5").object(), writes(r.with("file_size", "-5").object())},
      {"a fractional file size", r.with("file_size", "10.5").object(),
       fails("invalid type: floating point `10.5`, expected i64", "file_size")},
      {"a file size as text", r.with("file_size", R"("1048576")").object(),
       fails("invalid type: string \"1048576\", expected i64", "file_size")},
      {"version twice", r.plus("version", R"("2.0.0")").object(), fails("duplicate field `version`")},
      {"an upper-case checksum is kept", r.with("checksum_sha256", R"("9F86D0")").object(),
       writes(r.with("checksum_sha256", R"("9F86D0")").object())},
      {"an object as an unknown key's value", r.plus("assets", R"({"a":[1,{"b":2}]})").object(), writes(r.object())},
      {"twelve values", r.array_of(12), fails("invalid length 12, expected struct AppRelease with 13 elements")},
      {"a critical flag as text", r.with("is_critical", R"("yes")").object(),
       fails("invalid type: string \"yes\", expected a boolean", "is_critical")},
  });
}

TEST(ReleaseRecords, DeviceVersionCases) {
  const Fields& d = kDeviceVersion;
  // The capital in Stable makes the record fail. Compare stored_update_channel below, which turns
  // an unknown text into the stable channel without any failure.
  test::run_cases<DeviceVersion>({
      {"without last_update", d.without("last_update").object(), writes(d.with("last_update", "null").object())},
      {"without update_channel", d.without("update_channel").object(), fails("missing field `update_channel`")},
      {"without auto_update", d.without("auto_update").object(), fails("missing field `auto_update`")},
      {"a capital channel", d.with("update_channel", R"("Stable")").object(),
       fails("unknown variant `Stable`, " + kChannelList, "update_channel")},
      {"an unknown array key", d.plus("history", R"([["1.0",null],{}])").object(), writes(d.object())},
  });
}

// Each value's text and serialised form, the parse of its text, and the
// texts both forms refuse.
template <class E>
void check_text_forms(const std::vector<std::pair<E, std::string>>& values, const std::string& parse_prefix,
                      const std::vector<std::string>& refused, const std::string& accepted_list) {
  for (const auto& [value, text] : values) {
    SCOPED_TRACE(text);
    // The four checks close a circle: value to text, value to JSON, and each of these back to the
    // value. A name changed in only one of the tables behind them breaks at least one check.
    EXPECT_EQ(to_text(value), text);
    EXPECT_EQ(json::to_string(value), '"' + text + '"');
    EXPECT_EQ(from_str<E>(text), value);
    EXPECT_EQ(test::read_both<E>('"' + text + '"'), value);
  }
  // The refused texts are gathered as JSON cases too, so that one list covers the plain parse and
  // both JSON readers.
  std::vector<Case> cases;
  for (const std::string& text : refused) {
    SCOPED_TRACE("text: '" + text + "'");
    const auto parsed = from_str<E>(text);
    // Fatal because error() is used next. It leaves only this function, so run_cases is then
    // skipped, while the calling test goes on with its next enumeration.
    ASSERT_FALSE(parsed.has_value());
    // The text is repeated unchanged after the prefix. For " tui" the message therefore has two
    // spaces after the colon, one from the prefix and one from the text, which shows that nothing
    // was trimmed.
    EXPECT_EQ(*parsed.error().text(), parse_prefix + text);
    // The text is put between quotes without escaping, so a refused text must not contain a quote
    // or a backslash.
    cases.push_back({"serialised form of '" + text + "'", '"' + text + '"',
                     fails("unknown variant `" + text + "`, " + accepted_list)});
  }
  test::run_cases<E>(cases);
}

TEST(ReleaseEnumerations, TextForms) {
  // The enumeration has to be named, since it cannot be deduced from nested braces. The refused
  // texts are near misses: another letter case, a leading space, or another name for a listed
  // system.
  check_text_forms<AppPlatform>({{AppPlatform::Macos, "macos"},
                                 {AppPlatform::Ios, "ios"},
                                 {AppPlatform::Linux, "linux"},
                                 {AppPlatform::Windows, "windows"},
                                 {AppPlatform::Tui, "tui"}},
                                "unknown app platform: ", {"macOS", "Linux", " tui", "darwin", ""}, kPlatformList);
  // The names differ in their separators: x86-64 with a hyphen is refused, and arm64 is not
  // treated as another name for aarch64.
  check_text_forms<AppArch>({{AppArch::X86_64, "x86_64"}, {AppArch::Aarch64, "aarch64"}, {AppArch::Universal, "universal"}},
                            "unknown app architecture: ", {"arm64", "x86-64", "AARCH64"}, kArchList);
  check_text_forms<UpdateChannel>(
      {{UpdateChannel::Stable, "stable"}, {UpdateChannel::Beta, "beta"}, {UpdateChannel::Alpha, "alpha"}},
      "unknown update channel: ", {"Stable", "stable ", "nightly"}, kChannelList);
}

// Unlike from_str, these functions report no failure, so a caller cannot tell a fallback from a
// genuine value. An unknown platform becomes Tui and an unknown channel Stable, while an unknown
// architecture becomes no value. Matching is still exact: macOS gives Tui and not Macos, and Beta
// gives Stable and not Beta.
TEST(ReleaseEnumerations, StoredTextsFallBack) {
  EXPECT_EQ(stored_app_platform("windows"), AppPlatform::Windows);
  EXPECT_EQ(stored_app_platform("macOS"), AppPlatform::Tui);
  EXPECT_EQ(stored_app_platform(""), AppPlatform::Tui);
  EXPECT_EQ(stored_app_arch(std::string_view("aarch64")), AppArch::Aarch64);
  EXPECT_FALSE(stored_app_arch(std::string_view("arm64")).has_value());
  // A missing text and an unknown one have the same result, so the two cannot be told apart
  // afterwards.
  EXPECT_FALSE(stored_app_arch(std::nullopt).has_value());
  EXPECT_EQ(stored_update_channel("alpha"), UpdateChannel::Alpha);
  EXPECT_EQ(stored_update_channel("Beta"), UpdateChannel::Stable);
}

// ---- timestamps -------------------------------------------------------------------

TEST(Timestamps, FormatTheFewestExactFractionDigits) {
  using namespace std::chrono;
  // A whole second, so that each row below sets the fraction by what it adds. UtcTime has to count
  // nanoseconds for the smallest of these additions to convert.
  const UtcTime base = sys_days{year{2025} / March / 1} + hours{9} + minutes{30} + seconds{5};
  // The fraction has 0, 3, 6 or 9 digits, the smallest group that loses nothing. 120 microseconds
  // need six digits and keep their last zero, giving .000120, and 100 milliseconds plus one
  // nanosecond need all nine. Times before 1970 must be rounded down to the second: half a second
  // before the epoch is 23:59:59 with .500, not 00:00:00 with a negative fraction.
  const std::pair<UtcTime, std::string> rows[] = {
      {base, "2025-03-01T09:30:05Z"},
      {base + milliseconds{250}, "2025-03-01T09:30:05.250Z"},
      {base + milliseconds{5}, "2025-03-01T09:30:05.005Z"},
      {base + microseconds{123456}, "2025-03-01T09:30:05.123456Z"},
      {base + microseconds{120}, "2025-03-01T09:30:05.000120Z"},
      {base + nanoseconds{1}, "2025-03-01T09:30:05.000000001Z"},
      {base + milliseconds{100} + nanoseconds{1}, "2025-03-01T09:30:05.100000001Z"},
      {sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{59} + nanoseconds{999999999},
       "2024-02-29T23:59:59.999999999Z"},
      {UtcTime{}, "1970-01-01T00:00:00Z"},
      {sys_days{year{1970} / January / 1} - milliseconds{500}, "1969-12-31T23:59:59.500Z"},
      {sys_days{year{1900} / January / 1} + hours{1}, "1900-01-01T01:00:00Z"},
  };
  for (const auto& [time, text] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_timestamp(time), text);
    // The hosted backend's form: the same digits, the offset for the zone.
    const std::string offset = text.substr(0, text.size() - 1) + "+00:00";
    // For example 2025-03-01T09:30:05.250Z becomes 2025-03-01T09:30:05.250+00:00, the form of
    // released_at in kRelease.
    EXPECT_EQ(format_timestamp_offset(time), offset);
  }
}

}  // namespace
}  // namespace mw
