// The proxy wire's readers: every input is read both as a request body and
// as an answer body, and what either reads writes back to a text that reads
// as the same value and writes again to the very same text.
//
// An invitation's token is read but never written, so an answer read back
// from its text equals the first reading with the tokens taken out.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace mw;
using proxy::ProxyRequest;
using proxy::ProxyResponse;

// The answer as its text carries it: no invitation keeps a token.
ProxyResponse without_tokens(ProxyResponse response) {
  auto* ok = std::get_if<ProxyResponse::Ok>(&response.outcome);
  if (!ok) return response;
  if (auto* invitation = ok->payload.get_if<proxy::result::Invitation>()) invitation->token.reset();
  if (auto* invitations = ok->payload.get_if<proxy::result::Invitations>()) {
    for (TeamInvitation& invitation : *invitations) invitation.token.reset();
  }
  return response;
}

// What `Message` reads from `text` writes back to a text that reads as
// `as_written` of it and writes again to that very text.
template <class Message, class AsWritten>
void check_round_trip(std::string_view text, AsWritten as_written) {
  const auto read = Message::deserialize(text);
  if (!read) return;
  const std::string written = read->serialize();
  const auto again = Message::deserialize(written);
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(*again == as_written(*read));
  MW_FUZZ_CHECK(again->serialize() == written);
}

}  // namespace

MW_FUZZ_TARGET(proxy_wire) {
  const std::string_view text = fuzz::as_text(data, size);
  check_round_trip<ProxyRequest>(text, [](const ProxyRequest& request) { return request; });
  check_round_trip<ProxyResponse>(text, without_tokens);
  return 0;
}
