#pragma once

// An emulator per test and the calls its tests make: signed-in users and
// requests carrying the public key and a user's token.

#include "tests/cloud_emulator/raw_http.hpp"
#include "tests/support/cloud/emulator.hpp"

#include <gtest/gtest.h>

namespace mw::test::cloud {

// The directory the tests' notes go in.
inline constexpr const char* folder = "11111111-2222-4333-8444-555555555555";

class EmulatorTest : public ::testing::Test {
 protected:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // A confirmed account signed in once (one device).
  Tokens user(const std::string& email, const std::string& password = "passphrase123") {
    (void)emulator.auth().add_user(email, password);
    auto tokens = emulator.auth().sign_in(email, password);
    EXPECT_TRUE(tokens.has_value());
    return tokens.value_or(Tokens{});
  }

  // A request with the public key, the bearer token (the public key when
  // empty) and, with a body, the JSON content type.
  RawReply call(std::string_view method, std::string_view target, const std::string& token = {},
                std::optional<std::string> body = std::nullopt, Headers extra = {}) {
    Headers headers{{"apikey", emulator.anon_key()},
                    {"Authorization", "Bearer " + (token.empty() ? emulator.anon_key() : token)}};
    if (body) headers.emplace_back("Content-Type", "application/json");
    for (auto& header : extra) headers.push_back(std::move(header));
    return raw_request(emulator.port(), method, target, headers, std::move(body));
  }

  RawReply post(std::string_view target, const std::string& token, const nlohmann::json& body, Headers extra = {}) {
    return call("POST", target, token, body.dump(), std::move(extra));
  }

  // `text` percent-encoded whole, as a query value that reaches the server
  // as this text whatever it holds.
  static std::string encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' ||
          byte == '.' || byte == '_') {
        out.push_back(c);
      } else {
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
      }
    }
    return out;
  }

  // "key=value&..." with each value `encoded`.
  static std::string encoded_query(std::string_view query) {
    std::string out;
    while (!query.empty()) {
      const auto amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const auto equals = pair.find('=');
      out += pair.substr(0, equals);
      if (equals != std::string_view::npos) out += "=" + encoded(pair.substr(equals + 1));
      if (amp == std::string_view::npos) break;
      out += '&';
      query.remove_prefix(amp + 1);
    }
    return out;
  }

  // The values of one column over a JSON array of rows.
  static std::vector<std::string> column(const RawReply& reply, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& row : reply.json()) {
      values.push_back(row[name].is_string() ? row[name].get<std::string>() : row[name].dump());
    }
    return values;
  }

  // Empties a table, bypassing every rule.
  void clear_table(std::string_view name) {
    emulator.with_db([&](Database& db) {
      auto& data = db.data(*find_table(name));
      while (!data.rows().empty()) data.erase(data.rows().begin()->first);
    });
  }

  // `base` with the keys of `more` set.
  static nlohmann::json with(nlohmann::json base, const nlohmann::json& more) {
    base.merge_patch(more);
    return base;
  }

  CloudEmulator emulator;
};

}  // namespace mw::test::cloud
