/*
 * Pins down who gets in: which bearer tokens may be configured, which Authorization values match
 * one, and which listen addresses and Host headers count as loopback.
 */
#include "server/access.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::server {
namespace {

// Surrounding blanks are trimmed from a header's token, so a configured token with blanks at its
// ends could not match. An empty one would match a header that carries no token.
TEST(BearerCheck, RefusesTokensThatCouldNeverMatchOrWouldMatchNothing) {
  // The explicit length 5 keeps the NUL and the x after it; a plain literal would end at "nul".
  for (const std::string& token : std::vector<std::string>{"", " lead", "trail ", "tab\t", "line\nbreak",
                                                          std::string("nul\0x", 5), "del\x7f"}) {
    SCOPED_TRACE(token);
    const auto check = BearerCheck::from(SecretString(token));
    ASSERT_FALSE(check.has_value());
    EXPECT_EQ(check.error().kind(), ErrorKind::Config);
  }
  EXPECT_TRUE(BearerCheck::from(SecretString("inner space is kept")).has_value());
}

TEST(BearerCheck, ComparesTheWholeToken) {
  const auto check = BearerCheck::from(SecretString("abc123"));
  ASSERT_TRUE(check.has_value());
  EXPECT_TRUE(check->admits("Bearer abc123"));
  // Spaces and tabs around the token are dropped; the control character \x01 in the list below is
  // not.
  EXPECT_TRUE(check->admits("Bearer \t abc123 \t"));
  for (const std::string value : {"Bearer abc12", "Bearer abc1234", "Bearer  ", "Bearer", "bearer abc123",
                                  "Bearer abc123\x01", "Token abc123", "abc123"}) {
    EXPECT_FALSE(check->admits(value)) << value;
  }
  EXPECT_FALSE(check->admits(std::nullopt));
}

TEST(Loopback, ListenAddresses) {
  EXPECT_TRUE(is_loopback({.ip = "127.0.0.1", .port = 1}));
  EXPECT_TRUE(is_loopback({.ip = "127.255.0.9", .port = 1}));
  EXPECT_TRUE(is_loopback({.ip = "::1", .port = 1, .ipv6 = true}));
  // An IPv4 loopback address mapped into IPv6 is not accepted, here or as a Host.
  EXPECT_FALSE(is_loopback({.ip = "::ffff:127.0.0.1", .port = 1, .ipv6 = true}));
  EXPECT_FALSE(is_loopback({.ip = "0.0.0.0", .port = 1}));
  EXPECT_FALSE(is_loopback({.ip = "::", .port = 1, .ipv6 = true}));
  EXPECT_FALSE(is_loopback({.ip = "128.0.0.1", .port = 1}));
}

TEST(Loopback, HostHeaders) {
  for (const std::string host : {"localhost", "LOCALHOST:80", "localhost.", "a.b.localhost:4000", "127.0.0.1",
                                 "127.1.2.3:4000", "[::1]", "[::1]:4000"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  // Near misses: "localhost" must be the whole last label, the port numeric, the bracket closed
  // and the IPv4 address written with four parts, so "127.1" fails.
  for (const std::string host : {"", "example.com", "localhost.example.com", "127.0.0.1.example", "127.1",
                                 "[::1", "[::1]x", "localhost:http", "[::ffff:127.0.0.1]", "0.0.0.0", "notlocalhost"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace mw::server
