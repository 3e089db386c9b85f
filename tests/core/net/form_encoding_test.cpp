// The WHATWG form encoding of URL queries and form bodies.

#include <gtest/gtest.h>

#include "core/net/form_encoding.hpp"

namespace mw::net {
namespace {

TEST(FormEncoding, KeepsOnlyAlphanumericsAndFourMarks) {
  // The NUL case gives its length because a view made from the bare literal would end at the first
  // zero byte.
  const struct {
    std::string_view text;
    std::string_view encoded;
  } cases[] = {
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"in.(a,b)", "in.%28a%2Cb%29"},
      {"~!'()+/:;=?@&%#", "%7E%21%27%28%29%2B%2F%3A%3B%3D%3F%40%26%25%23"},
      {"\xC3\xA9", "%C3%A9"},  // every byte of a character
      {std::string_view("\0\n", 2), "%00%0A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The function appends, so each case starts from a fresh string.
    std::string out;
    append_form_encoded(out, c.text);
    EXPECT_EQ(out, c.encoded) << c.text;
  }
}

TEST(FormEncoding, PairsKeepTheirOrder) {
  // The '=' and '&' that join the pairs stay bare, while the comma and brackets inside a value are
  // escaped.
  EXPECT_EQ(form_encode({{"select", "id,name"}, {"id", "in.(a,b)"}}), "select=id%2Cname&id=in.%28a%2Cb%29");
  EXPECT_EQ(form_encode({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}),
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
  // No pairs give an empty string, with no separator left over.
  EXPECT_EQ(form_encode({}), "");
}

}  // namespace
}  // namespace mw::net
