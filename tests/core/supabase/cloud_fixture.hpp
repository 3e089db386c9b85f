#pragma once

// A client signed in to a fresh emulator, and the journal read back as
// request lines ("GET notes?id=eq.<id>&deleted_at=is.null": the table under
// /rest/v1/ and the decoded query), so a test compares whole lists of what
// went over the wire. Time is a clock moved by hand.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::supabase::testing {

inline std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::string request_line(const test::cloud::JournalEntry& entry) {
  std::string line = entry.method + " ";
  constexpr std::string_view rest = "/rest/v1/";
  line += entry.path.starts_with(rest) ? entry.path.substr(rest.size()) : entry.path;
  if (!entry.raw_query.empty()) line += "?" + test::cloud::form_decode(entry.raw_query);
  return line;
}

// One field of each request the emulator received for `path`, in order.
inline std::vector<std::string> received(test::cloud::CloudEmulator& emulator, std::string_view method,
                                         std::string_view path, std::string test::cloud::JournalEntry::*field) {
  std::vector<std::string> out;
  for (const auto& entry : emulator.journal().requests()) {
    if (entry.method == method && entry.path == path) out.push_back(entry.*field);
  }
  return out;
}

// The query texts, undecoded, and the bodies, as sent.
inline std::vector<std::string> queries(test::cloud::CloudEmulator& emulator, std::string_view method,
                                        std::string_view path) {
  return received(emulator, method, path, &test::cloud::JournalEntry::raw_query);
}
inline std::vector<std::string> bodies(test::cloud::CloudEmulator& emulator, std::string_view method,
                                       std::string_view path) {
  return received(emulator, method, path, &test::cloud::JournalEntry::body);
}

inline std::optional<std::string> header_of(const test::cloud::JournalEntry& entry, std::string_view name) {
  for (const auto& header : entry.headers) {
    if (test::cloud::iequals(header.name, name)) return header.value;
  }
  return std::nullopt;
}

// Whether an error is what a case table names: "network" for any Network
// error, else its display text.
inline void expect_error(const Error& error, std::string_view want) {
  if (want == "network") {
    EXPECT_EQ(error.kind(), ErrorKind::Network) << error.display();
  } else {
    EXPECT_EQ(error.display(), want);
  }
}

class SignedInCloud : public ::testing::Test {
 protected:
  static constexpr const char* email = "a@example.com";
  static constexpr const char* password = "passphrase123";

  // The user's home; its ".marblewick" is the data and configuration directory.
  test::TempDir home;
  test::cloud::CloudEmulator emulator;
  test::ManualClock clock;
  test::ManualSleeper sleeper{clock};
  std::unique_ptr<SupabaseClient> client;

  void SetUp() override {
    (void)emulator.auth().add_user(email, password);
    auto connected = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(email),
                                             SecretString(password), seams());
    ASSERT_TRUE(connected) << connected.error().display();
    client = std::move(*connected);
    emulator.journal().clear();
  }

  ClientSeams seams() {
    return ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                       .clock = &clock,
                       .sleeper = &sleeper,
                       .retry = {},
                       .user_paths = platform::UserPaths::at_home(home.path())};
  }
  // Another client signed in to the same emulator: another user's (added
  // when missing), or this user's on another device with a home of its own.
  std::unique_ptr<SupabaseClient> sign_in(const std::string& other_email,
                                          const std::filesystem::path* other_home = nullptr) {
    (void)emulator.auth().add_user(other_email, password);
    ClientSeams other = seams();
    if (other_home != nullptr) other.user_paths = platform::UserPaths::at_home(*other_home);
    auto connected = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), other_email,
                                             SecretString(password), std::move(other));
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }
  // Another client signed in as the same user: a second device.
  std::unique_ptr<SupabaseClient> connect_again() {
    auto connected = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::string(email),
                                             SecretString(password), seams());
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }
  // The journal's requests of `method` on `table`, in order; the journal is kept.
  std::vector<test::cloud::JournalEntry> requests_to(std::string_view method, std::string_view table) {
    std::vector<test::cloud::JournalEntry> out;
    const std::string path = "/rest/v1/" + std::string(table);
    for (auto& entry : emulator.journal().requests()) {
      if (entry.method == method && entry.path == path) out.push_back(std::move(entry));
    }
    return out;
  }
  // A client of the same emulator without a session.
  std::unique_ptr<SupabaseClient> signed_out() {
    return SupabaseClient::create(emulator.base_url(), emulator.anon_key(), seams());
  }

  [[nodiscard]] std::string user_id() { return client->user_id().value_or(""); }
  [[nodiscard]] std::string root() { return client->root_id(); }

  // The request lines since the journal was last cleared, and clears it.
  std::vector<std::string> sent() {
    std::vector<std::string> lines;
    for (const auto& entry : emulator.journal().requests()) lines.push_back(request_line(entry));
    emulator.journal().clear();
    return lines;
  }
  // The body of the last request, as JSON.
  nlohmann::json last_body() {
    const auto requests = emulator.journal().requests();
    return requests.empty() ? nlohmann::json() : nlohmann::json::parse(requests.back().body);
  }
  // The body of the last request, as sent.
  std::string last_raw_body() {
    const auto requests = emulator.journal().requests();
    return requests.empty() ? "" : requests.back().body;
  }

  // The next answer to `method` on `table`: this status and body, the
  // request itself not run.
  void answer_next(std::string method, std::string table, int status, std::string body = "") {
    emulator.add_fault({.method = std::move(method),
                        .path = "/rest/v1/" + std::move(table),
                        .nth = 1,
                        .kind = test::cloud::Fault::Kind::status,
                        .status = status,
                        .headers = {{"Content-Type", "application/json"}},
                        .body = std::move(body)});
  }
  // Every request of `method` on `table` cut before it runs: the helper
  // fails once its retries are spent.
  void cut_every(std::string method, std::string table) {
    emulator.add_fault({.method = std::move(method),
                        .path = "/rest/v1/" + std::move(table),
                        .kind = test::cloud::Fault::Kind::cut_before_commit});
  }

  // A live row of one table, looked up by its id as stored.
  std::optional<test::cloud::Row> row_of(std::string_view table, std::string_view id) {
    for (auto& row : emulator.rows(table)) {
      if (row["id"] == id) return row;
    }
    return std::nullopt;
  }
};

}  // namespace mw::supabase::testing
