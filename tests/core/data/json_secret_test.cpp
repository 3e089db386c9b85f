// Secret fields, aliases and strict records of the record description: what
// is read, what is written where, and what a read leaves behind in freed
// memory.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "tests/support/freed_memory.hpp"

namespace mw::json {
namespace {

// Reads JSON text into small records, then checks the values, the error messages and the text
// written back. Login has secret fields, Settings is strict and has an alias, and Plain keeps its
// password in an ordinary string as the contrast to Login. A record that was read goes on to the
// ordinary writers, to the writer that includes secrets, or to debug_string. The last test runs
// the read under a watch that looks for the secret in freed memory.
struct Login {
  std::string user;
  SecretString password;
  std::optional<SecretString> second_factor;
  std::vector<SecretString> backup_codes;

  bool operator==(const Login&) const = default;
};
// The order of the fields here is the order of the keys in the written text. Only backup_codes is
// marked defaulted, yet the last test reads a text without second_factor, so an optional field may
// be missing without that mark.
MW_RECORD(Login,
          MW_FIELD(user),
          MW_FIELD(password),
          MW_FIELD(second_factor),
          MW_FIELD(backup_codes, json::defaulted));

struct Settings {
  std::string name;
  std::uint32_t level = 0;
  std::optional<std::string> note;
};
// The text may call the third field note or comment, but both fill the same member, and errors and
// written text say note.
MW_STRICT_RECORD(Settings,
                 MW_FIELD(name),
                 MW_FIELD(level, json::defaulted),
                 MW_FIELD_ALIAS(note, "comment", json::defaulted));

struct Plain {
  std::string user;
  std::string password;
};
MW_RECORD(Plain,
          MW_FIELD(user),
          MW_FIELD(password));

static_assert(holds_secret<Login>());
// The check has to look inside containers: the vector counts as holding a secret because its
// elements do.
static_assert(holds_secret<std::vector<Login>>());
static_assert(!holds_secret<Settings>());

TEST(JsonSecrets, ReadInFullAndWrittenOnlyWhenAsked) {
  auto login = read<Login>(
      R"({"user":"ann","password":"p\"w\\1\u00e9","second_factor":"424242","backup_codes":["c1","c2"],"x":1})");
  ASSERT_TRUE(login) << login.error().to_string();
  EXPECT_EQ(login->password.expose(), "p\"w\\1\xc3\xa9");
  ASSERT_TRUE(login->second_factor);
  EXPECT_EQ(login->second_factor->expose(), "424242");
  ASSERT_EQ(login->backup_codes.size(), 2u);
  EXPECT_EQ(login->backup_codes[1].expose(), "c2");

  // Every ordinary writer leaves the secrets out; only the wiped one writes
  // them, escaped as any text.
  EXPECT_EQ(to_compact(*login), R"({"user":"ann"})");
  // The keys are left out together with their values, so the text does not even show that a second
  // factor is set.
  EXPECT_EQ(to_string(*login), R"({"user":"ann"})");
  EXPECT_EQ(to_compact_with_secrets(*login).expose(),
            R"({"user":"ann","password":"p\"w\\1)"
            "\xc3\xa9"
            R"(","second_factor":"424242","backup_codes":["c1","c2"]})");
  Login none{.user = "bo", .password = SecretString("x")};
  // An unset optional is written as null and an empty list as [], so neither key is dropped.
  EXPECT_EQ(to_compact_with_secrets(none).expose(), R"({"user":"bo","password":"x","second_factor":null,"backup_codes":[]})");

  const std::string shown = debug_string(*login);
  EXPECT_EQ(shown.find("424242"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("c1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<redacted>"), std::string::npos) << shown;

  // Read back, the written text gives the same record.
  auto back = read<Login>(to_compact_with_secrets(*login).expose());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *login);
}

TEST(JsonSecrets, AValueOfTheWrongTypeIsNamedByItsKindAlone) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"user":"ann","password":987654321})", "password: invalid type: integer, expected a string"},
      {R"({"user":"ann","password":true})", "password: invalid type: boolean, expected a string"},
      {R"({"user":"ann","password":{"k":"v"}})", "password: invalid type: map, expected a string"},
      {R"({"user":"ann","password":"p","second_factor":[7777]})",
       "second_factor: invalid type: sequence, expected a string"},
      {R"({"user":"ann","password":"p","backup_codes":[31337]})",
       "backup_codes[0]: invalid type: integer, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto login = read<Login>(c.text);
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().brief(), c.message);
    // The comparison above covers brief() alone, so to_string() is searched as well, for the
    // values of all the cases.
    for (const char* value : {"987654321", "7777", "31337", "true"}) {
      EXPECT_EQ(login.error().to_string().find(value), std::string::npos) << login.error().to_string();
    }
  }
  auto syntax = read<Login>(R"({"user":"ann","password":"hunter2" oops})");
  ASSERT_FALSE(syntax);
  // Counted from zero, byte 35 is the o of oops: the password's closing quote is byte 34 less one,
  // and a space follows it. The message gives the place and quotes nothing of the text.
  EXPECT_EQ(syntax.error().brief(), "invalid JSON at byte 35");
}

TEST(JsonStrictRecords, RefuseUnknownKeysAndTakeAliases) {
  auto settings = read<Settings>(R"({"level":3,"comment":"hi","name":"n"})");
  ASSERT_TRUE(settings) << settings.error().to_string();
  EXPECT_EQ(settings->note, "hi");
  EXPECT_EQ(to_compact(*settings), R"({"name":"n","level":3,"note":"hi"})");  // the alias is never written
  EXPECT_TRUE(read<Settings>(R"({"name":"n","note":null})"));
  // An array fills the fields by position, in the order of the description: name, level, note.
  EXPECT_TRUE(read<Settings>(R"(["n",3,"x"])"));

  // The two duplicate cases differ only in which key comes first, and both are reported under the
  // field's own name.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"name":"n","levle":3})", "unknown field `levle`, expected one of `name`, `level`, `note`"},
      {R"({"name":"n","note":"a","comment":"b"})", "duplicate field `note`"},
      {R"({"comment":"a","note":"b","name":"n"})", "duplicate field `note`"},
      {R"({"level":1})", "missing field `name`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read_back = read<Settings>(c.text);
    ASSERT_FALSE(read_back);
    EXPECT_EQ(read_back.error().message, c.message);
  }
  // A record that is not strict skips what it does not know.
  EXPECT_TRUE(read<Plain>(R"({"user":"u","password":"p","levle":3})"));
}

// The watch sees what a freed block held; the plain record shows that it
// would catch a copy left behind.
TEST(JsonSecrets, AReadLeavesNoCopyInFreedMemory) {
  // Long enough that common string implementations keep it on the heap; a short one could sit
  // inside the string object and never reach a freed block.
  const std::string secret = "correct-horse-battery-staple-0123456789";
  // Escaped, so the reader has to unescape it into memory of its own.
  const std::string text = R"({"user":"ann","password":"correct-horse-battery-staple-\u0030123456789",)"
                           R"("backup_codes":["correct-horse-battery-staple-0123456789"]})";
  {
    // The secret and the input text are declared before the watch and outlive it, so freeing them
    // cannot count as a hit.
    test::FreedMemoryWatch watch(secret);
    {
      auto login = read<Login>(text);
      ASSERT_TRUE(login) << login.error().to_string();
      EXPECT_EQ(login->password.expose(), secret);
      const SecretString written = to_compact_with_secrets(*login);
      EXPECT_NE(written.expose().find(secret), std::string::npos);
    }
    // Read only after the inner scope has ended, so that the blocks of login and written are
    // already freed.
    EXPECT_EQ(watch.hits(), 0u);
  }
  {
    test::FreedMemoryWatch watch(secret);
    {
      // The input holds the password only in its escaped form, so a hit must come from an
      // unescaped copy.
      auto plain = read<Plain>(R"({"user":"ann","password":"correct-horse-battery-staple-\u0030123456789"})");
      ASSERT_TRUE(plain);
      EXPECT_EQ(plain->password, secret);
    }
    EXPECT_GT(watch.hits(), 0u);
  }
}

}  // namespace
}  // namespace mw::json
