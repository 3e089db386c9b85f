// Releases, device versions and the user's settings: their JSON forms, the
// exact texts of platforms, architectures and channels, and settings whose
// absent fields stay absent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "desktop/models/releases.hpp"
#include "desktop/models/text_form.hpp"
#include "desktop/models/user_settings.hpp"
#include "tests/desktop/models/samples.hpp"

namespace mw::models {
namespace {

using test::at;

// Two builders supply a release without its optional fields and settings with each field filled,
// which the key tables write out and read back through the shared helper. The other tests go the
// opposite way: they feed JSON text to json::read and check which texts are refused, and for some
// of them which path the error names. Throughout, a missing value has to stay distinguishable from
// false, zero or empty.
AppRelease bare_release() {
  return AppRelease{"r1",  "1.2.0", AppPlatform::macOS, std::nullopt, "https://example.com/a.tar.gz",
                    "abc", "sig",   std::nullopt,       std::nullopt, false,
                    false, 1048576, at(0)};
}

// Each optional holds a value here, including several that are false, so the key table shows that
// false is written out and not taken for absent. The values are positional and must follow the
// field order of UserSettings.
UserSettings full_settings() {
  return UserSettings{"dark", true,     false, true,    "origin", "main",   true, "bottom", 65535,
                      "node_modules", ".tmp", "*.bak", "list", "/notes", false, true, 30};
}

TEST(ModelsReleases, JsonKeysFollowFieldOrder) {
  // Filling the three optionals takes the release from ten keys to thirteen. The added keys land
  // at their fields' places, arch right after platform for instance, and the bare release leaves
  // them out instead of writing null.
  AppRelease full = bare_release();
  full.arch = AppArch::x86_64;
  full.release_notes = "Fixes";
  full.min_required_version = "1.0.0";
  test::expect_keys_in_order({
      test::key_case("release without the optional three", bare_release(),
                     {"id", "version", "platform", "downloadUrl", "checksumSha256", "signatureEd25519", "isCritical",
                      "isYanked", "fileSize", "releasedAt"}),
      test::key_case("release", full,
                     {"id", "version", "platform", "arch", "downloadUrl", "checksumSha256", "signatureEd25519",
                      "releaseNotes", "minRequiredVersion", "isCritical", "isYanked", "fileSize", "releasedAt"}),
      test::key_case("device version", DeviceVersion{"dev", "1.2.0", at(1), at(2), UpdateChannel::beta, true},
                     {"deviceId", "currentVersion", "lastCheck", "lastUpdate", "updateChannel", "autoUpdate"}),
      test::key_case("every setting", full_settings(),
                     {"theme", "showLineNumbers", "showEditorToolbar", "autoSync", "gitRemote", "gitBranch",
                      "terminalEnabled", "terminalPosition", "terminalSize", "excludedDirectories",
                      "excludedExtensions", "excludedPatterns", "noteDisplayMode", "discoveryDefaultPath",
                      "discoveryShowAllFiles", "autosaveEnabled", "autosaveDuration"}),
      test::key_case("settings row", UserSettingsRecord{"u1", UserSettings{}, true, at(3)},
                     {"userId", "settings", "syncEnabled", "updatedAt"}),
  });
  // The table compares key names, not values, so the written enumeration texts are pinned here,
  // capitals and underscore included.
  const std::string text = json::to_compact(full);
  EXPECT_NE(text.find(R"("platform":"macOS","arch":"x86_64")"), std::string::npos) << text;
}

TEST(ModelsReleases, EnumerationsReadOnlyTheirExactTexts) {
  EXPECT_EQ(from_text<AppPlatform>("macOS"), AppPlatform::macOS);
  EXPECT_EQ(from_text<AppPlatform>("iOS"), AppPlatform::iOS);
  EXPECT_EQ(from_text<AppArch>("universal"), AppArch::universal);
  EXPECT_EQ(from_text<AppArch>("x86_64"), AppArch::x86_64);
  EXPECT_EQ(from_text<UpdateChannel>("alpha"), UpdateChannel::alpha);
  // Nothing is lower-cased or trimmed before matching, and an unknown text gives no value instead
  // of a default platform.
  for (const char* text : {"macos", "MacOS", "ios", " linux"}) EXPECT_EQ(from_text<AppPlatform>(text), std::nullopt) << text;
  for (const char* text : {"x86-64", "x8664", "X86_64"}) EXPECT_EQ(from_text<AppArch>(text), std::nullopt) << text;
  EXPECT_EQ(from_text<UpdateChannel>("Stable"), std::nullopt);

  std::string text = json::to_compact(bare_release());
  // The changed text is still well-formed JSON of the same length, so the failure comes from the
  // enumeration, and the error's path must lead to that field.
  text.replace(text.find("macOS"), 5, "macos");
  auto read = json::read<AppRelease>(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().path_text(), "platform");
}

TEST(ModelsUserSettings, AbsentSettingsStayAbsent) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<UserSettings> expected;  // none: the read fails
  };
  UserSettings theme_only;
  theme_only.theme = "light";
  UserSettings largest_size;
  largest_size.terminal_size = 65535;
  // Null reads like a missing key, and unknown keys are skipped, so the snake-case row keeps only
  // its theme. Numbers out of range fail the whole read: 70000 would wrap to 4464 in 16 bits, and
  // it must not be stored that way. A text is not converted to a flag.
  const std::vector<Case> cases = {
      {"empty object", "{}", UserSettings{}},
      {"null is absent", R"({"autoSync":null,"theme":"light"})", theme_only},
      {"snake-case keys are unknown", R"({"show_line_numbers":true,"theme":"light","auto_sync":false})", theme_only},
      {"largest terminal size", R"({"terminalSize":65535})", largest_size},
      {"terminal size past 16 bits", R"({"terminalSize":70000})", std::nullopt},
      {"negative autosave", R"({"autosaveDuration":-1})", std::nullopt},
      {"flag as text", R"({"autoSync":"yes"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<UserSettings>(c.text);
    EXPECT_EQ(read.has_value(), c.expected.has_value());
    // Values are compared only when both exist. A mismatch in presence is already recorded above,
    // and dereferencing an empty result here would be undefined.
    if (read && c.expected) {
      EXPECT_EQ(*read, *c.expected);
    }
  }
  // Unset settings are left out, not written as null, so an untouched object gives an empty one.
  EXPECT_EQ(json::to_compact(UserSettings{}), "{}");
  UserSettings with_autosave;
  with_autosave.autosave_duration = 30;
  EXPECT_NE(with_autosave, UserSettings{});

  auto too_large = json::read<UserSettings>(R"({"terminalSize":70000})");
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().path_text(), "terminalSize");
}

TEST(ModelsUserSettings, TheRowNeedsItsSettings) {
  // Holds the row's other keys without braces, so that each check below differs only in its
  // settings key.
  const std::string rest = R"("userId":"u1","syncEnabled":true,"updatedAt":"2024-03-05T10:00:03Z")";
  EXPECT_FALSE(json::read<UserSettingsRecord>("{" + rest + "}").has_value());
  // Null means absent for a single setting, but the settings object itself is required, so here
  // null fails just as a missing key does. An empty object is enough, because each field within it
  // may be absent.
  EXPECT_FALSE(json::read<UserSettingsRecord>(R"({"settings":null,)" + rest + "}").has_value());
  auto empty = json::read<UserSettingsRecord>(R"({"settings":{},)" + rest + "}");
  ASSERT_TRUE(empty.has_value()) << empty.error().to_string();
  EXPECT_EQ(*empty, (UserSettingsRecord{"u1", UserSettings{}, true, at(3)}));
}

}  // namespace
}  // namespace mw::models
