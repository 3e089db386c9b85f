// Release look-ups and device versions against the emulator.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

using testing::bodies;
using testing::expect_error;
using testing::header_of;
using testing::queries;

// A row for seeding the emulator's table. The architecture is a JSON value and not a string, so
// that a test can store null. The row leaves out id, is_critical and is_yanked.
nlohmann::json release_row(std::string version, std::string platform, nlohmann::json arch) {
  return {{"version", std::move(version)},
          {"platform", std::move(platform)},
          {"arch", std::move(arch)},
          {"channel", "stable"},
          {"download_url", "https://example.com/marblewick.tar.gz"},
          {"checksum_sha256", std::string(64, 'a')},
          {"signature_ed25519", std::string(128, 'b')},
          {"release_notes", nullptr},
          {"file_size", 4096},
          {"released_at", "2026-01-01T00:00:00+00:00"}};
}

// One release object as the backend sends it, for scripted replies.
std::string release_json(std::string_view platform, std::string_view arch) {
  // The two texts go in without escaping, so they must not hold quotes or backslashes. A later
  // test cuts a piece out of this exact text, so a change of spacing or field order here can break
  // it.
  return R"({"id":"r1","version":"1.2.3","platform":")" + std::string(platform) + R"(","arch":")" +
         std::string(arch) +
         R"(","download_url":"u","checksum_sha256":"c","signature_ed25519":"s","release_notes":null,)"
         R"("is_critical":true,"is_yanked":false,"file_size":7,"released_at":"t","channel":"beta"})";
}

class Releases : public testing::SignedInCloud {};

TEST_F(Releases, TheLatestReleaseSendsTheArchitectureOnlyWhenGiven) {
  emulator.seed("app_releases", nlohmann::json::array({release_row("1.2.3", "macos", "aarch64")}));
  // An architecture that is not given is left out of the request body altogether, and not sent as
  // null.
  auto plain = client->fetch_latest_release({.platform = "macos", .arch = std::nullopt, .channel = "stable"});
  ASSERT_TRUE(plain) << plain.error().display();
  // Two layers: the outer result tells an error from a reply, and the inner optional tells a
  // release from none. Both need checking before the fields are read.
  ASSERT_TRUE(plain->has_value());
  EXPECT_EQ((*plain)->version, "1.2.3");
  EXPECT_EQ((*plain)->platform, AppPlatform::Macos);
  EXPECT_EQ((*plain)->arch, AppArch::Aarch64);
  EXPECT_EQ((*plain)->release_notes, std::nullopt);
  EXPECT_EQ((*plain)->file_size, 4096);
  auto with_arch = client->fetch_latest_release({.platform = "macos", .arch = "x86_64", .channel = "stable"});
  ASSERT_TRUE(with_arch) << with_arch.error().display();
  EXPECT_FALSE(with_arch->has_value());  // the procedure's "null"

  // Bodies are compared as text, so the order of the keys is fixed along with their values.
  EXPECT_EQ(bodies(emulator, "POST", "/rest/v1/rpc/get_latest_release"),
            (std::vector<std::string>{R"({"p_platform":"macos","p_channel":"stable"})",
                                      R"({"p_platform":"macos","p_arch":"x86_64","p_channel":"stable"})"}));
  const auto entry = emulator.journal().requests().back();
  EXPECT_EQ(header_of(entry, "Content-Type"), "application/json");
  // A JWT starts with "ey", the base64 form of its opening brace and quote, so this shows that a
  // token was sent without fixing which one.
  EXPECT_TRUE(header_of(entry, "Authorization")->starts_with("Bearer ey"));
}

// No release is a success with an empty optional, reached by a 404 or by a body of null with or
// without white space around it. An empty or blank body, an array in place of the object, and text
// after the null are errors. A 401 keeps this call's own wording, unlike in fetch_release, where
// it becomes "authentication rejected".
TEST_F(Releases, TheLatestReleaseJudgesItsReply) {
  const struct {
    int status;
    std::string body;
    std::optional<std::string> version;  // a release, or none
    std::string error;                   // or this error's display
  } cases[] = {
      {404, "", std::nullopt, ""},
      {200, "null", std::nullopt, ""},
      {200, " \n null \n", std::nullopt, ""},
      {200, release_json("linux", "x86_64"), "1.2.3", ""},
      {200, "", std::nullopt, "network"},
      {200, "  ", std::nullopt, "network"},
      {200, "[" + release_json("linux", "x86_64") + "]", std::nullopt, "network"},
      {200, "null x", std::nullopt, "network"},
      {401, "", std::nullopt, "supabase: fetch latest release failed: 401 Unauthorized"},
      {503, "", std::nullopt, "supabase: fetch latest release failed: 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // The reply is scripted afresh in each round, just before the call that is to receive it.
    answer_next("POST", "rpc/get_latest_release", c.status, c.body);
    auto release = client->fetch_latest_release({.platform = "linux", .arch = std::nullopt, .channel = "stable"});
    // An empty error text marks a case that must succeed; version then says whether a release is
    // expected.
    if (!c.error.empty()) {
      ASSERT_FALSE(release);
      expect_error(release.error(), c.error);
      continue;
    }
    ASSERT_TRUE(release) << release.error().display();
    EXPECT_EQ(release->has_value() ? std::optional((*release)->version) : std::nullopt, c.version);
  }
}

// Names are matched with their case. "MacOS" and the unknown "android" fall back to Tui, while
// "arm64" and "AARCH64" leave the architecture empty and do not fail the row.
TEST_F(Releases, AReleaseRowConvertsItsTextsWithFallbacks) {
  const struct {
    std::string platform;
    std::string arch;
    AppPlatform want_platform;
    std::optional<AppArch> want_arch;
  } cases[] = {
      {"ios", "universal", AppPlatform::Ios, AppArch::Universal},
      {"windows", "x86_64", AppPlatform::Windows, AppArch::X86_64},
      {"MacOS", "arm64", AppPlatform::Tui, std::nullopt},
      {"android", "AARCH64", AppPlatform::Tui, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.arch);
    answer_next("GET", "app_releases", 200, "[" + release_json(c.platform, c.arch) + "]");
    // The request asks for linux throughout, yet the result shows the row's platform: the
    // converted value comes from the reply and not from the argument.
    auto release = client->fetch_release({.version = "1.2.3", .platform = "linux"});
    ASSERT_TRUE(release) << release.error().display();
    ASSERT_TRUE(release->has_value());
    EXPECT_EQ((*release)->platform, c.want_platform);
    EXPECT_EQ((*release)->arch, c.want_arch);
    EXPECT_TRUE((*release)->is_critical);
  }
  // The array form of a row is its values in field order.
  answer_next("GET", "app_releases", 200,
                              R"([["r2","2.0.0","linux",null,"u","c","s",null,null,false,true,9,"t"]])");
  // The eleventh of the thirteen values is the true that is read as is_yanked. The null in fourth
  // place is the architecture, so the array form allows an absent one too.
  auto array_row = client->fetch_release({.version = "2.0.0", .platform = "linux"});
  ASSERT_TRUE(array_row) << array_row.error().display();
  EXPECT_EQ((*array_row)->id, "r2");
  EXPECT_TRUE((*array_row)->is_yanked);
  // Three values where thirteen are needed: a short array is refused, and its missing fields are
  // not filled with defaults.
  answer_next("GET", "app_releases", 200, R"([["r2","2.0.0","linux"]])");
  auto short_row = client->fetch_release({.version = "2.0.0", .platform = "linux"});
  ASSERT_FALSE(short_row);
  EXPECT_NE(short_row.error().debug().find("struct AppReleaseRow with 13 elements"), std::string::npos)
      << short_row.error().debug();
  // A row without is_yanked fails the whole reply, the first row well formed or not.
  std::string without_yanked = release_json("linux", "x86_64");
  // 18 is the length of the removed text, its comma included. If release_json stopped containing
  // exactly this text, find would return npos and replace would throw.
  without_yanked.replace(without_yanked.find(R"("is_yanked":false,)"), 18, "");
  answer_next("GET", "app_releases", 200,
                              "[" + release_json("linux", "x86_64") + "," + without_yanked + "]");
  // The whole array is decoded before its first row is taken, so the faulty second row counts
  // although it would never be returned.
  auto missing = client->fetch_release({.version = "1.2.3", .platform = "linux"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::Network);
}

TEST_F(Releases, AReleaseIsFoundByVersionAndPlatform) {
  // Two rows match version 1.2.3 on linux, to show that the first one of the reply is returned.
  // The third has a space in its platform and no architecture.
  emulator.seed("app_releases", nlohmann::json::array({release_row("1.2.3", "linux", "x86_64"),
                                                       release_row("1.2.3", "linux", "aarch64"),
                                                       release_row("1.2.3", "my os", nullptr)}));
  auto first = client->fetch_release({.version = "1.2.3", .platform = "linux"});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ((*first)->arch, AppArch::X86_64);
  // The space is sent as "+" in the query, as the list of queries below shows, and must come back
  // as a space to match the seeded row.
  auto spaced = client->fetch_release({.version = "1.2.3", .platform = "my os"});
  ASSERT_TRUE(spaced) << spaced.error().display();
  EXPECT_EQ((*spaced)->arch, std::nullopt);
  // No matching row is a success with an empty optional, not an error.
  auto none = client->fetch_release({.version = "9.9.9", .platform = "linux"});
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/app_releases"),
            (std::vector<std::string>{"version=eq.1.2.3&platform=eq.linux", "version=eq.1.2.3&platform=eq.my+os",
                                      "version=eq.9.9.9&platform=eq.linux"}));

  const struct {
    int status;
    std::string error;
  } refusals[] = {{404, "supabase: fetch release failed: 404 Not Found"},
                  {401, "supabase: authentication rejected"},
                  {200, "network"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.status);
    answer_next("GET", "app_releases", r.status);
    auto refused = client->fetch_release({.version = "1.2.3", .platform = "linux"});
    ASSERT_FALSE(refused);
    expect_error(refused.error(), r.error);
  }
}

TEST_F(Releases, AVersionAndAPlatformAreCheckedBeforeAnyRequest) {
  // Accepted are three numbers, leading zeros allowed, and an optional tag after one hyphen, in
  // which letters beyond ASCII may stand. None of these versions is seeded, so success here means
  // only that the check let them through.
  for (const std::string version : {"1.2.3", "01.2.3", "10.20.30-beta1", "1.2.3-rc", "1.2.3-βeta"}) {
    SCOPED_TRACE(version);
    auto found = client->fetch_release({.version = version, .platform = "linux"});
    EXPECT_TRUE(found) << found.error().display();
  }
  // Counted after the accepted versions, which do send requests, so that the final comparison
  // covers the refused ones alone.
  const auto sent_before = emulator.journal().requests().size();
  // The tag may not be empty and may hold neither a dot nor a second hyphen nor "+". A leading "v"
  // or space is refused and not trimmed away.
  for (const std::string version : {"1.2", "1.2.3.4", "1..3", "v1.2.3", " 1.2.3", "1.2.3-", "1.2.3-beta.1",
                                    "1.2.3-rc-1", "1.2.3+build", "", "1.2.x"}) {
    SCOPED_TRACE(version);
    // The platform "a.b" is unacceptable as well, so getting the version's message proves that the
    // version is checked first.
    auto refused = client->fetch_release({.version = version, .platform = "a.b"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "validation error: invalid version format: expected 'X.Y.Z' or 'X.Y.Z-tag', got '" + version + "'");
  }
  // Unsafe characters are looked for in a fixed order and not by position: "li,nu.x" is refused
  // for its dot although the comma comes first. A platform of blanks counts as empty. In
  // "lin\x01ux" the escape ends before the "u", which is no hex digit, so the string holds the
  // single byte 1.
  const struct {
    std::string platform;
    std::string message;
  } platforms[] = {
      {"li,nu.x", "platform contains unsafe character '.' for filter queries"},
      {"li,nux", "platform contains unsafe character ',' for filter queries"},
      {"(linux)", "platform contains unsafe character '(' for filter queries"},
      {"a&b", "platform contains unsafe character '&' for filter queries"},
      {"   ", "platform cannot be empty"},
      {std::string(51, 'a'), "platform exceeds maximum length of 50 characters (got 51)"},
      {"lin\x01ux", "platform contains invalid control characters"},
  };
  for (const auto& p : platforms) {
    SCOPED_TRACE(p.platform);
    auto refused = client->fetch_release({.version = "1.2.3", .platform = p.platform});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "validation error: " + p.message);
  }
  // Every refusal above happened in the client, with nothing sent.
  EXPECT_EQ(emulator.journal().requests().size(), sent_before);
}

class DeviceVersions : public testing::SignedInCloud {
 protected:
  // A well-formed id in lower case, which is the form the queries are expected to carry.
  const std::string device = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
};

// The same device is written twice. The channel "nightly" is sent and stored as given, although a
// fetch would read it as Stable.
TEST_F(DeviceVersions, AnUpdateSendsThreeKeysAsGivenAndMerges) {
  ASSERT_TRUE(client->update_device_version({.device_id = device, .version = "1.0.0", .channel = "beta"}));
  ASSERT_TRUE(client->update_device_version({.device_id = device, .version = "1.1.0", .channel = "nightly"}));
  EXPECT_EQ(bodies(emulator, "POST", "/rest/v1/device_versions").back(),
            R"({"device_id":")" + device + R"(","current_version":"1.1.0","update_channel":"nightly"})");
  EXPECT_EQ(queries(emulator, "POST", "/rest/v1/device_versions").back(), "");
  // The merge preference makes the POST an upsert: the second call changes the device's row where
  // a plain insert would conflict with it, so one row remains.
  EXPECT_EQ(header_of(emulator.journal().requests().back(), "Prefer"), "resolution=merge-duplicates,return=representation");
  const auto rows = emulator.rows("device_versions");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["current_version"], "1.1.0");
  EXPECT_EQ(rows[0]["auto_update"], true);  // a column it never writes

  // Nothing is checked here: the backend refuses what it cannot store.
  auto refused = client->update_device_version({.device_id = "not-a-uuid", .version = "", .channel = ""});
  ASSERT_FALSE(refused);
  EXPECT_EQ(bodies(emulator, "POST", "/rest/v1/device_versions").back(),
            R"({"device_id":"not-a-uuid","current_version":"","update_channel":""})");
  EXPECT_EQ(refused.error().display(), "supabase: update device version failed: 400 Bad Request");
  // A conflict keeps the call's own wording with the status, while a 401 is turned into the common
  // "authentication rejected" for this call.
  answer_next("POST", "device_versions", 409);
  EXPECT_EQ(client->update_device_version({.device_id = device, .version = "1", .channel = "stable"}).error().display(),
            "supabase: update device version failed: 409 Conflict");
  answer_next("POST", "device_versions", 401);
  EXPECT_EQ(client->update_device_version({.device_id = device, .version = "1", .channel = "stable"}).error().display(),
            "supabase: authentication rejected");
}

TEST_F(DeviceVersions, AFetchReadsTheChannelWithAFallback) {
  std::string upper = device;
  // The cast to unsigned char matters because toupper is undefined for a negative char value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string channel;
    UpdateChannel want;
  } cases[] = {{"beta", UpdateChannel::Beta},
               {"alpha", UpdateChannel::Alpha},
               {"stable", UpdateChannel::Stable},
               {"Beta", UpdateChannel::Stable},
               {"nightly", UpdateChannel::Stable},
               {"", UpdateChannel::Stable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    // Each round overwrites the one row of the device, so the fetch that follows reads the channel
    // just written.
    ASSERT_TRUE(client->update_device_version({.device_id = device, .version = "2.0.0", .channel = c.channel}));
    // The id is given in upper case on purpose. The query checked after the loop carries it in
    // lower case, so the client normalises it before asking.
    auto fetched = client->fetch_device_version({.device_id = upper});
    ASSERT_TRUE(fetched) << fetched.error().display();
    ASSERT_TRUE(fetched->has_value());
    EXPECT_EQ((*fetched)->update_channel, c.want);
    EXPECT_EQ((*fetched)->current_version, "2.0.0");
    EXPECT_EQ((*fetched)->last_update, std::nullopt);
  }
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/device_versions").back(), "device_id=eq." + device);
  // Differs from the device's id in the last digit only: well formed, so the request is made, but
  // no row exists and the result is empty.
  auto missing = client->fetch_device_version({.device_id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c"});
  ASSERT_TRUE(missing) << missing.error().display();
  EXPECT_FALSE(missing->has_value());
}

TEST_F(DeviceVersions, AFetchJudgesItsReplyAndItsId) {
  // Left open on purpose: each case adds the rest of the object and its closing brace, so that one
  // of them can close it without auto_update.
  const std::string row = R"({"device_id":"d","current_version":"1","last_check":"t","update_channel":"beta")";
  // Of two rows the first is returned, and a row may come as an array of values. A row without
  // auto_update fails the reply. The ids in the replies, "d" and "d2", are accepted though they
  // are no UUIDs: only the id passed in is checked.
  const struct {
    int status;
    std::string body;
    std::string want;  // a device id, or the error
  } cases[] = {
      {200, "[" + row + R"(,"auto_update":true},)" + row + R"(,"auto_update":false}])", "d"},
      {200, R"([["d2","1","t",null,"alpha",true]])", "d2"},
      {200, "[" + row + "}]", "network"},
      {200, "", "network"},
      {404, "", "supabase: fetch device version failed: 404 Not Found"},
      {401, "", "supabase: authentication rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer_next("GET", "device_versions", c.status, c.body);
    auto fetched = client->fetch_device_version({.device_id = device});
    // The one text column serves both outcomes: "network" or a text starting with "supabase"
    // stands for an error, and anything else is the device id expected.
    if (c.want == "network" || c.want.starts_with("supabase")) {
      ASSERT_FALSE(fetched);
      expect_error(fetched.error(), c.want);
    } else {
      ASSERT_TRUE(fetched) << fetched.error().display();
      EXPECT_EQ((*fetched)->device_id, c.want);
    }
  }
  const auto sent_before = emulator.journal().requests().size();
  // Both calls refuse a malformed or empty id before sending, unlike update_device_version, which
  // leaves that to the backend.
  for (const auto& bad : {"not-a-uuid", ""}) {
    EXPECT_EQ(client->fetch_device_version({.device_id = bad}).error().kind(), ErrorKind::Validation);
    EXPECT_EQ(client->record_update_check({.device_id = bad}).error().kind(), ErrorKind::Validation);
  }
  EXPECT_EQ(emulator.journal().requests().size(), sent_before);
}

TEST_F(DeviceVersions, AnUpdateCheckStampsTheTimeItBegan) {
  ASSERT_TRUE(client->update_device_version({.device_id = device, .version = "1.0.0", .channel = "stable"}));
  // The steps add up, since the clock is never set back: 5 s, then 250 ms, 6 µs and 7 ns more. The
  // fraction is written in groups of three digits and only as long as needed, so it has none, then
  // 3, 6 and 9 digits.
  const struct {
    std::chrono::nanoseconds step;
    std::string stamp;
  } cases[] = {
      {std::chrono::seconds(5), "2026-01-01T00:00:05+00:00"},
      {std::chrono::milliseconds(250), "2026-01-01T00:00:05.250+00:00"},
      {std::chrono::microseconds(6), "2026-01-01T00:00:05.250006+00:00"},
      {std::chrono::nanoseconds(7), "2026-01-01T00:00:05.250006007+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    clock.advance(c.step);
    ASSERT_TRUE(client->record_update_check({.device_id = device}));
    // The body holds last_check alone, so a check leaves the stored version and channel as they
    // were.
    EXPECT_EQ(bodies(emulator, "PATCH", "/rest/v1/device_versions").back(), R"({"last_check":")" + c.stamp + R"("})");
  }
  EXPECT_EQ(queries(emulator, "PATCH", "/rest/v1/device_versions").back(), "device_id=eq." + device);
  // Four checks later there is still one row: a PATCH changes what its filter matches and adds
  // nothing.
  EXPECT_EQ(emulator.rows("device_versions").size(), 1u);

  // A device without a row: success, and still one row.
  ASSERT_TRUE(client->record_update_check({.device_id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c"}));
  EXPECT_EQ(emulator.rows("device_versions").size(), 1u);
  // Matching no row counts as success, but a failing status is still reported, with this call's
  // own wording.
  answer_next("PATCH", "device_versions", 500);
  EXPECT_EQ(client->record_update_check({.device_id = device}).error().display(),
            "supabase: record update check failed: 500 Internal Server Error");
}

}  // namespace
}  // namespace mw::supabase
