// The notebook's key–value rows: a value written, read, overwritten and
// removed, and the prefix scan that later work finds its own rows with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {
namespace {

// The framework builds a new fixture object for each test, so every test starts with a database
// that holds only what opening it wrote.
class MetaTest : public ::testing::Test {
 protected:
  static LocalBackend open() {
    auto db = Db::memory();
    EXPECT_TRUE(db) << db.error();
    return LocalBackend(std::move(*db));
  }

  // An empty optional means that the key has no row, which differs from a row with an empty text.
  // A failed read also returns an empty optional, but the EXPECT has already failed the test.
  std::optional<std::string> value_of(std::string_view key) {
    auto value = fetch_meta_value(notebook_, key);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : std::nullopt;
  }

  void set(std::string_view key, std::string_view value) {
    auto set = set_meta_value(notebook_, key, value);
    ASSERT_TRUE(set) << set.error();
  }

  // Keeps the order in which the scan returns its entries, so comparing the result also checks the
  // sorting.
  std::vector<std::string> keys_with_prefix(std::string_view prefix) {
    auto entries = fetch_meta_entries_with_prefix(notebook_, prefix);
    EXPECT_TRUE(entries) << entries.error();
    std::vector<std::string> keys;
    if (entries) {
      for (const MetaEntry& entry : *entries) keys.push_back(entry.key);
    }
    return keys;
  }

  LocalBackend notebook_ = open();
};

TEST_F(MetaTest, AValueIsWrittenReadOverwrittenAndRemoved) {
  EXPECT_EQ(value_of("pending_vsync:a"), std::nullopt);

  set("pending_vsync:a", "42");
  EXPECT_EQ(value_of("pending_vsync:a"), "42");

  // Quotes and an empty text are values like any other.
  set("pending_vsync:a", "it's \"-3\"");
  EXPECT_EQ(value_of("pending_vsync:a"), "it's \"-3\"");
  set("pending_vsync:b", "");
  EXPECT_EQ(value_of("pending_vsync:b"), "");
  auto entries = fetch_meta_entries_with_prefix(notebook_, "pending_vsync:");
  ASSERT_TRUE(entries) << entries.error();
  // Key "a" was written twice and "b" once, so exactly two entries are expected, in key order.
  EXPECT_EQ(*entries, (std::vector<MetaEntry>{{"pending_vsync:a", "it's \"-3\""}, {"pending_vsync:b", ""}}))
      << "an overwrite leaves one row";

  ASSERT_TRUE(remove_meta_value(notebook_, "pending_vsync:a"));
  EXPECT_EQ(value_of("pending_vsync:a"), std::nullopt);
  EXPECT_EQ(value_of("pending_vsync:b"), "") << "only the named row goes";
  // Removing is repeatable: a second removal of the same key succeeds.
  EXPECT_TRUE(remove_meta_value(notebook_, "pending_vsync:a")) << "a key without a row";
  EXPECT_EQ(value_of("schema_version"), "1") << "the schema's own row is untouched";
}

TEST_F(MetaTest, ThePrefixScanTakesThePrefixCharacterForCharacter) {
  // Each wanted key has near misses beside it, differing in one character, in case or in a missing
  // colon, which a looser match would let through.
  for (const char* key :
       {"pending_vsync:", "pending_vsync:n1", "pendingXvsync:n2", "Pending_vsync:n3", "pending_vsyncX", "pending_vsync",
        "a%b:1", "a%b:2", "axb:1", "a_c", "abc", "A_c", "github.token", "githubXtoken"}) {
    set(key, "1");
  }

  struct Scan {
    std::string prefix;
    std::vector<std::string> keys;  // in key order
  };
  // A key equal to the prefix counts as a match, while "pending_vsync" without its colon does not.
  // A prefix longer than the stored keys finds nothing.
  const std::vector<Scan> scans = {
      // As a pattern, "_" would take the "X" and LIKE's case folding the "P".
      {"pending_vsync:", {"pending_vsync:", "pending_vsync:n1"}},
      // "%" would match the "x".
      {"a%b", {"a%b:1", "a%b:2"}},
      {"a_", {"a_c"}},
      {"github.", {"github.token"}},
      {"pending_vsync:n1", {"pending_vsync:n1"}},
      {"pending_vsync:n1:", {}},
      {"none", {}},
  };
  for (const Scan& scan : scans) {
    SCOPED_TRACE(scan.prefix);
    EXPECT_EQ(keys_with_prefix(scan.prefix), scan.keys);
  }
  // The 14 keys set above plus the schema_version row make 15, since every key starts with the
  // empty prefix.
  EXPECT_EQ(keys_with_prefix("").size(), 15U) << "every row, the schema's included";
}

}  // namespace
}  // namespace mw::local
