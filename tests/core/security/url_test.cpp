#include "core/security/url.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace mw::security {
namespace {

using namespace std::string_literals;

std::string url_outcome(const Result<std::string>& result) {
  if (result) return "ok: " + *result;
  EXPECT_EQ(result.error().kind(), ErrorKind::Security);
  return result.error().display();
}

// Internal hosts in many spellings.
const std::string internal_urls[] = {
      "http://localhost/",
      "http://LOCALHOST./",
      "http://localhost../",
      "http://foo.localhost/",
      "http://a.b.LocalHost./x",
      "http://127.0.0.1/",
      "http://127.0.0.1:8080/",
      "http://127.0.0.1./",
      "http://127.1/",
      "http://0x7f.1/",
      "http://0x7F000001/",
      "http://0x7f.0x0.0x0.0x1/",
      "http://2130706433/",
      "http://0177.0.0.1/",
      "http://017700000001/",
      "http://127.000.000.001/",
      "http://%31%32%37.0.0.1/",
      "http://127.0.0.%31/",
      "http://%6C%6F%63%61%6C%68%6F%73%74/",
      "http://%EF%BB%BFlocalhost/",       // a byte order mark, which IDNA drops
      "http://local\xC2\xADhost/",        // a soft hyphen, which IDNA drops
      "http://\xE2\x93\x9B" "ocalhost/",  // a circled l, which IDNA maps to l
      "http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/",    // full-width digits
      "http://127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1/",  // ideographic full stops
      "http://loc\talhost/",
      "http:///127.0.0.1/",
      "https://////127.0.0.1/",
      "http://user:secret@127.0.0.1/",
      "http://example.com@127.0.0.1/",
      "http://a@b@127.0.0.1/",
      "http://0/",
      "http://0.0.0.0/",
      "http://10.1.2.3/",
      "http://10.0x10203/",
      "http://192.168.1.10/",
      "http://192.168.257/",
      "http://172.20.0.1/",
      "http://172.31.255.255/",
      "http://169.254.169.254/latest/meta-data/",
      "http://[::1]/",
      "http://[0:0:0:0:0:0:0:1]:8080/",
      "http://[::]/",
      "http://[::ffff:127.0.0.1]/",
      "http://[::FFFF:7f00:1]/",
      "http://[0:0:0:0:0:ffff:a00:1]/",
      "http://[::ffff:0.0.0.0]/",
      "http://[::ffff:169.254.169.254]/",
      "http://[fe80::1]/",
      "http://[FEBF::1]/",
      "http://[fc00::1]/",
      "http://[fd12:3456::1]/",
};

TEST(UrlValidateTest, RefusesInternalHostsInEverySpelling) {
  for (const std::string& url : internal_urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_outcome(validate_url(url)), "security: URL targets internal network");
    EXPECT_EQ(url_outcome(validate_url(url, UrlSource::Received)), "security: URL targets internal network");
  }
}

// The user's own server lives on this machine or their network; the other
// checks still hold for it.
TEST(UrlValidateTest, AUrlTheUserConfiguredMayBeInternal) {
  for (const std::string& url : internal_urls) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(validate_url(url, UrlSource::UserConfigured));
  }
  EXPECT_EQ(url_outcome(validate_url("ftp://127.0.0.1/", UrlSource::UserConfigured)),
            "security: URL must use http:// or https:// protocol");
  EXPECT_EQ(url_outcome(validate_url("http://a.example\\@10.0.0.1/", UrlSource::UserConfigured)),
            "security: invalid URL format");
}

// A token or session crosses plain http only to this machine.
TEST(UrlValidateTest, CredentialsGoOverPlainHttpOnlyToThisMachine) {
  const std::string loopback[] = {
      "http://localhost:54321/", "http://LOCALHOST./",    "http://auth.localhost/", "http://127.0.0.1:1/",
      "http://127.1.2.3/",       "http://0x7f000001/",    "http://[::1]:8080/",     "http://[::ffff:127.0.0.1]/",
      "https://10.0.0.1/",       "https://192.168.1.5/",  "https://example.com/",
  };
  for (const std::string& url : loopback) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(validate_credential_url(url, UrlSource::UserConfigured));
  }
  const std::string refused =
      "security: refusing to send credentials over plain http to a host other than this machine; use an https:// URL";
  for (const char* url : {"http://10.0.0.1/", "http://192.168.1.5:8000/", "http://[fd12::1]/",
                                 "http://0.0.0.0/", "http://example.com/", "http://localhost.example.com/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url_outcome(validate_credential_url(url, UrlSource::UserConfigured)), refused);
  }
  // A URL from elsewhere keeps the internal-network refusal first.
  EXPECT_EQ(url_outcome(validate_credential_url("http://127.0.0.1/", UrlSource::Received)),
            "security: URL targets internal network");
}

// The user's own server: the proxy server's default 127.0.0.1:4000 and a
// machine of their network are reachable; a token still needs https off
// this machine, and every other refusal holds.
TEST(UrlValidateTest, TheEndpointPolicy) {
  const std::string credentials_refused =
      "security: refusing to send credentials over plain http to a host other than this machine; use an https:// URL";
  const struct {
    std::string url;
    bool credentials;
    std::string expected;  // "ok" or the refusal
  } cases[] = {
      {" http://127.0.0.1:4000 ", false, "ok"},
      {"http://127.0.0.1:4000", true, "ok"},
      {"http://localhost:4000/", true, "ok"},
      {"http://[::1]:4000/", true, "ok"},
      {"http://10.0.0.5:4000/", false, "ok"},
      {"http://10.0.0.5:4000/", true, credentials_refused},
      {"http://proxy.example.com/", true, credentials_refused},
      {"https://10.0.0.5:4000/", true, "ok"},
      {"", false, "security: URL is empty"},
      {"ftp://127.0.0.1/", false, "security: URL must use http:// or https:// protocol"},
      {"http://a.example\\@10.0.0.1/", false, "security: invalid URL format"},
      {"http://127.0.0.1/a\nb", true, "security: URL contains invalid characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto checked = validate_endpoint_url(c.url, c.credentials);
    EXPECT_EQ(checked ? "ok" : url_outcome(checked), c.expected);
  }
  EXPECT_EQ(*validate_endpoint_url(" http://127.0.0.1:4000 ", false), "http://127.0.0.1:4000");
}

TEST(UrlValidateTest, AcceptsPublicHostsAndReturnsTheTrimmedText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"https://example.com/", "https://example.com/"},
      {"  https://example.com/notes?q=1#top \t\n", "https://example.com/notes?q=1#top"},
      {"https://EXAMPLE.com:8443/", "https://EXAMPLE.com:8443/"},
      {"http://172.32.0.1/", "http://172.32.0.1/"},
      {"http://172.15.255.255/", "http://172.15.255.255/"},
      {"http://100.64.0.1/", "http://100.64.0.1/"},
      {"http://192.169.0.1/", "http://192.169.0.1/"},
      {"http://0x8.0x8.0x8.0x8/", "http://0x8.0x8.0x8.0x8/"},
      {"http://134744072/", "http://134744072/"},
      {"http://[2001:db8::1]:80/", "http://[2001:db8::1]:80/"},
      {"http://[::ffff:8.8.8.8]/", "http://[::ffff:8.8.8.8]/"},
      {"http://user:pa%40ss@example.com/", "http://user:pa%40ss@example.com/"},
      {"http://example.com:/", "http://example.com:/"},
      {"http://localhost.example.com/", "http://localhost.example.com/"},
      {"http://mylocalhost/", "http://mylocalhost/"},
      {"https://b\xC3\xBC" "cher.example/", "https://b\xC3\xBC" "cher.example/"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"http://example.com/a\\b@127.0.0.1", "http://example.com/a\\b@127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url_outcome(validate_url(c.input)), "ok: " + c.expected);
  }
}

TEST(UrlValidateTest, RefusesWithTheReason) {
  const std::string empty = "security: URL is empty";
  const std::string protocol = "security: URL must use http:// or https:// protocol";
  const std::string characters = "security: URL contains invalid characters";
  const std::string format = "security: invalid URL format";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", empty},
      {" \t\n ", empty},
      {"ftp://example.com/", protocol},
      {"HTTPS://example.com/", protocol},
      {"Http://example.com/", protocol},
      {"example.com", protocol},
      {"file:///etc/passwd", protocol},
      {"javascript:alert(1)", protocol},
      {"http:/example.com/", protocol},
      {"http:example.com", protocol},
      {"http://example.com/\nHost: x", characters},
      {"http://example.com/\r", "ok: http://example.com/"},  // trimmed first
      {"http://exa\rmple.com/", characters},
      {"http://example.com/\0"s, characters},
      {"http://", format},
      {"https://", format},
      {"http:///", format},
      {"http://:80/", format},
      {"http://user@/", format},
      {"http://user:pw@:80/", format},
      {"http://example.com:65536/", format},
      {"http://example.com:8a/", format},
      {"http://exa mple.com/", format},
      {"http://exa<mple.com/", format},
      {"http://ex%2Fample.com/", format},
      {"http://ex%25ample.com/", format},
      {"http://%FF.example/", format},
      {"http://256.0.0.1/", format},
      {"http://1.2.3.4.5/", format},
      {"http://1..2/", format},
      {"http://1.2.3.09/", format},
      {"http://4294967296/", format},
      {"http://0x100000000/", format},
      {"http://[::1/", format},
      {"http://[::1]x/", format},
      {"http://[]/", format},
      {"http://[1::2::3]/", format},
      {"http://[1:2:3:4:5:6:7:8:9]/", format},
      {"http://[::ffff:127.0.0.01]/", format},
      {"http://[::ffff:127.0.0]/", format},
      {"http://[fe80::1%25eth0]/", format},
      // A backslash that ends the authority: HTTP clients that read it as
      // part of the authority would connect to the host after the "@".
      {"http://example.com\\@127.0.0.1/", format},
      {"http://example.com\\path", format},
      {"http://\\example.com/", format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url_outcome(validate_url(c.input)), c.expected);
  }
}

TEST(UrlInternalHostTest, DecidesByTheHostText) {
  struct Case {
    std::string host;
    bool internal;
  };
  const Case cases[] = {
      {"", true},
      {"  ", true},
      {"[::1", true},
      {"::1]", true},
      {"[]", true},
      {"[[::1]]", true},
      {"[::1]]", true},
      {"localhost", true},
      {" LocalHost ", true},
      {"127.0.0.1", true},
      {"[127.0.0.1]", true},
      {"0.0.0.0", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"[::FFFF:127.0.0.1]", true},
      {"::ffff:0.1.2.3", true},
      {"10.255.255.255", true},
      {"11.0.0.1", false},
      {"127.255.0.1", true},
      {"169.254.1.1", true},
      {"169.255.0.1", false},
      {"172.16.0.0", true},
      {"172.15.255.255", false},
      {"172.32.0.1", false},
      {"192.168.1.1", true},
      {"192.169.0.1", false},
      {"100.64.0.1", false},
      {"8.8.8.8", false},
      {"fe80::1", true},
      {"[fe80::1]", true},
      {"[fd00::1]", true},
      {"[2001:db8::1]", false},
      {"example.com", false},
      // Other number forms are names to this function; validate_url
      // canonicalises them before asking.
      {"0x7f.1", false},
      {"127.1", false},
      {"127.0.0.1\0"s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(is_internal_host(c.host), c.internal);
  }
}

TEST(UrlInternalIpv6Test, DecidesByTheAddress) {
  struct Case {
    const char* address;
    bool internal;
  };
  const Case cases[] = {
      {"::", true},
      {"::1", true},
      {"::2", false},
      {"fc00::", true},
      {"fdff:ffff::1", true},
      {"fe00::1", false},
      {"fe80::1", true},
      {"febf:ffff::1", true},
      {"fec0::1", false},
      {"::ffff:0.0.0.0", true},
      {"::ffff:0.0.0.1", false},
      {"::ffff:10.0.0.1", true},
      {"::ffff:127.255.0.1", true},
      {"::ffff:169.254.0.1", true},
      {"::ffff:172.16.0.1", true},
      {"::ffff:172.32.0.1", false},
      {"::ffff:192.168.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::127.0.0.1", false},
      {"64:ff9b::7f00:1", false},
      {"2001:db8::1", false},
      {"ff02::1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    in6_addr parsed{};
    ASSERT_EQ(::inet_pton(AF_INET6, c.address, &parsed), 1);
    std::array<std::uint8_t, 16> octets{};
    std::memcpy(octets.data(), &parsed, octets.size());
    EXPECT_EQ(is_internal_ipv6(octets), c.internal);
  }
}

}  // namespace
}  // namespace mw::security
