/*
 * Checks kit::is_https_address against a table: the scheme counts in either case, while another
 * scheme, a missing host or a bare path is refused.
 */
#include "desktop/views/kit/https_address.hpp"

#include <gtest/gtest.h>

#include <QUrl>

namespace mw::test::https_address_tests {

TEST(HttpsAddress, OnlyHttpsWithAHostOpens) {
  struct Case {
    const char* text;
    bool opens;
  } const cases[] = {
      {"https://marblewick.app/infopages/terms", true},
      {"HTTPS://example.com", true},
      {"http://example.com", false},
      {"file:///etc/passwd", false},
      {"https:///no-host", false},
      {"/infopages/terms", false},
      {"", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // StrictMode keeps QUrl from mending malformed text before the check.
    EXPECT_EQ(kit::is_https_address(QUrl(QString::fromUtf8(c.text), QUrl::StrictMode)), c.opens);
  }
}

}  // namespace mw::test::https_address_tests
