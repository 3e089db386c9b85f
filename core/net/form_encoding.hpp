#pragma once

// application/x-www-form-urlencoded, as the WHATWG URL standard serialises
// it: ASCII letters, digits and `*-._` stay, a space becomes `+`, every
// other byte is percent-encoded with upper-case hex. Used for URL queries
// and form bodies alike.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::net {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Appends `text`, encoded, to `out`.
void append_form_encoded(std::string& out, std::string_view text);

// "k1=v1&k2=v2", in the given order; empty for no pairs.
[[nodiscard]] std::string form_encode(const FormPairs& pairs);

}  // namespace mw::net
