#pragma once

// Several users of one emulated hosted backend, each with a client of its
// own, and what the emulator saw of their table requests.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::supabase::test_support {

using testing::upper_case;

// One table request as the emulator received it, its query decoded.
struct Seen {
  std::string method;
  std::string table;
  std::string query;
  std::string body;
  std::optional<std::string> prefer;
  int status = 0;
};

class TeamCloud : public ::testing::Test {
 protected:
  static constexpr const char* password = "passphrase123";

  test::cloud::CloudEmulator emulator;
  test::ManualClock clock;
  test::ManualSleeper sleeper{clock};

  // A confirmed account; answers its id.
  std::string add_user(std::string_view email) { return emulator.auth().add_user(email, password); }

  // A client signed in as `email` (its root directory found or made).
  std::unique_ptr<SupabaseClient> signed_in(std::string_view email) {
    auto client = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(email),
                                          SecretString(password), seams());
    EXPECT_TRUE(client) << client.error().display();
    return client ? std::move(*client) : nullptr;
  }
  std::unique_ptr<SupabaseClient> signed_out() {
    return SupabaseClient::create(emulator.base_url(), emulator.anon_key(), seams());
  }
  ClientSeams seams() {
    return ClientSeams{.http = std::make_shared<net::CurlHttpClient>(), .clock = &clock, .sleeper = &sleeper};
  }

  // The table requests since the journal was last cleared, oldest first.
  std::vector<Seen> sent() {
    std::vector<Seen> out;
    for (const auto& entry : emulator.journal().requests()) {
      constexpr std::string_view rest = "/rest/v1/";
      if (!entry.path.starts_with(rest)) continue;
      Seen seen{.method = entry.method,
                .table = entry.path.substr(rest.size()),
                .query = test::cloud::form_decode(entry.raw_query),
                .body = entry.body,
                .status = entry.status};
      for (const auto& header : entry.headers) {
        if (test::cloud::iequals(header.name, "Prefer")) seen.prefer = header.value;
      }
      out.push_back(std::move(seen));
    }
    return out;
  }
  // "GET teams", "POST team_members", ... of `sent()`.
  std::vector<std::string> steps() {
    std::vector<std::string> out;
    for (const auto& seen : sent()) out.push_back(seen.method + " " + seen.table);
    return out;
  }
  void forget_requests() { emulator.journal().clear(); }

  // A fault answering `method` on `table` once, with `status` and `body`.
  void answer_once(std::string method, std::string_view table, int status, std::string body = "") {
    emulator.add_fault({.method = std::move(method),
                        .path = "/rest/v1/" + std::string(table),
                        .nth = 1,
                        .kind = test::cloud::Fault::Kind::status,
                        .status = status,
                        .headers = {{"Content-Type", "application/json"}},
                        .body = std::move(body)});
  }
  // Every request of `method` on `table` cut before it runs.
  void cut_every(std::string method, std::string_view table) {
    emulator.add_fault({.method = std::move(method),
                        .path = "/rest/v1/" + std::string(table),
                        .kind = test::cloud::Fault::Kind::cut_before_commit});
  }

  // Every request of `method` on `table` from the nth on cut before it
  // runs (a fault stops counting once it hit, so each one takes the next).
  void cut_from(const std::string& method, std::string_view table, std::size_t nth) {
    for (int i = 0; i < 20; ++i) {
      emulator.add_fault({.method = method,
                          .path = "/rest/v1/" + std::string(table),
                          .nth = nth,
                          .kind = test::cloud::Fault::Kind::cut_before_commit});
    }
  }

  std::vector<test::cloud::Row> rows(std::string_view table) { return emulator.rows(table); }

  // The id of a new team `name` that `owner` creates.
  static std::string created_team(SupabaseClient& owner, std::string name) {
    auto team = owner.create_team({.name = std::move(name)});
    EXPECT_TRUE(team) << team.error().display();
    return team ? team->id : "";
  }
};

// Three accounts: a owns the team "Core", b and c stand outside it.
class CoreTeam : public TeamCloud {
 protected:
  std::string a_id = add_user("a@example.com");
  std::string b_id = add_user("b@example.com");
  std::string c_id = add_user("c@example.com");
  std::unique_ptr<SupabaseClient> a = signed_in("a@example.com");
  std::unique_ptr<SupabaseClient> b = signed_in("b@example.com");
  std::string team_id = created_team(*a, "Core");
};

}  // namespace mw::supabase::test_support
