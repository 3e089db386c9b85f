// The emulator over TLS: REST and the realtime upgrade share the one port,
// and a client that trusts the emulator's certificate alone, with the peer
// and its host name verified, reaches both.

#include "tests/cloud_emulator/raw_http.hpp"
#include "tests/cloud_emulator/ws_client.hpp"
#include "tests/support/cloud/emulator.hpp"

#include <gtest/gtest.h>

namespace mw::test::cloud {
namespace {

// Each test gets its own emulator serving TLS, with one account that sign_in() uses.
class TlsEmulatorTest : public ::testing::Test {
 protected:
  TlsEmulatorTest() { (void)emulator.auth().add_user("a@example.com", "passphrase123"); }

  // Passing a trust makes raw_request speak TLS; a call without one sends plain HTTP. These tests
  // read status 0 as no HTTP answer received.
  RawReply sign_in(const TlsTrust& trust) {
    return raw_request(emulator.port(), "POST", "/auth/v1/token?grant_type=password",
                       {{"apikey", emulator.anon_key()}, {"Content-Type", "application/json"}},
                       R"({"email":"a@example.com","password":"passphrase123"})", &trust);
  }

  CloudEmulator emulator{EmulatorOptions{.tls = true}};
  // Must stay declared after emulator: members are initialised in declaration order, and this one
  // asks the emulator for its certificate file.
  TlsTrust trusted{.ca_file = emulator.certificate_file()};
};

TEST_F(TlsEmulatorTest, ATrustingClientSignsInAndJoinsOverTls) {
  EXPECT_TRUE(emulator.base_url().starts_with("https://127.0.0.1:")) << emulator.base_url();
  EXPECT_TRUE(emulator.websocket_url().starts_with("wss://127.0.0.1:")) << emulator.websocket_url();

  const auto signed_in = sign_in(trusted);
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  const std::string token = signed_in.json()["access_token"].get<std::string>();

  WssClient client(emulator.port(), "/realtime/v1/websocket?apikey=" + emulator.anon_key() + "&vsn=1.0.0",
                   {.tls = trusted});
  ASSERT_FALSE(client.error()) << client.error().message();
  client.send(
      nlohmann::json{{"topic", "realtime:public:notes"},
                     {"event", "phx_join"},
                     {"payload",
                      {{"config", {{"postgres_changes", {{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}}}}},
                       {"access_token", token}}},
                     {"ref", "1"},
                     {"join_ref", "1"}});
  // Waits for the join reply before posting. A row committed before the channel was joined might
  // not be announced, and the read after the post expects the change as the very next message.
  const auto reply = client.next_json();
  EXPECT_EQ(reply["ref"], "1") << reply.dump();
  EXPECT_EQ(reply["payload"]["status"], "ok") << reply.dump();

  // A committed write reaches the channel over the same TLS connection.
  const auto posted = raw_request(
      emulator.port(), "POST", "/rest/v1/notes",
      {{"apikey", emulator.anon_key()}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
      R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"over tls"})", &trusted);
  ASSERT_EQ(posted.status, 201) << posted.body;
  EXPECT_EQ(client.next_json()["payload"]["data"]["new"]["name"], "over tls");
}

TEST_F(TlsEmulatorTest, AClientThatDoesNotTrustTheCertificateIsRefused) {
  // The system's store, or the right certificate for another name.
  for (const TlsTrust& trust :
       {TlsTrust{}, TlsTrust{.ca_file = emulator.certificate_file(), .host_name = "example.com"}}) {
    // The handshake fails before any HTTP is exchanged, so there is no status to report. The
    // journal check after the loop confirms that no request from either client got through.
    EXPECT_EQ(sign_in(trust).status, 0) << trust.host_name;
    WssClient client(emulator.port(), "/realtime/v1/websocket?apikey=" + emulator.anon_key(), {.tls = trust});
    EXPECT_TRUE(client.error()) << trust.host_name;
  }
  EXPECT_TRUE(emulator.journal().requests().empty());
}

TEST_F(TlsEmulatorTest, APlainRequestToTheTlsPortGetsNoAnswer) {
  // With no trust argument the request goes out unencrypted to the port that expects TLS.
  EXPECT_EQ(raw_request(emulator.port(), "GET", "/rest/v1/notes", {{"apikey", emulator.anon_key()}}).status, 0);
  EXPECT_TRUE(emulator.journal().requests().empty());
}

TEST_F(TlsEmulatorTest, ACutAfterCommitEndsTheTlsConnectionAndKeepsTheRow) {
  const auto token = sign_in(trusted).json()["access_token"].get<std::string>();
  // Added after signing in and limited to POSTs on the notes path, so it hits the insert below and
  // not the token request.
  emulator.add_fault({.method = "POST", .path = "/rest/v1/notes", .kind = Fault::Kind::cut_after_commit});
  const auto posted = raw_request(
      emulator.port(), "POST", "/rest/v1/notes",
      {{"apikey", emulator.anon_key()}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
      R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"kept"})", &trusted);
  // The client sees no answer although the row is stored, so status 0 alone does not mean that a
  // write failed.
  EXPECT_EQ(posted.status, 0);
  EXPECT_EQ(emulator.rows("notes").size(), 1u);
}

}  // namespace
}  // namespace mw::test::cloud
