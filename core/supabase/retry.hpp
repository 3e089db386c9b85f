#pragma once

// The retrying send of the hosted client's REST requests: a request is
// resent after a transport error or a 429, with exponential backoff, an
// attempt limit shared by both and a time budget checked before each
// attempt. Every other reply, 5xx included, is returned at once. Waits go
// through the Sleeper and time through the Clock, so tests script errors,
// 429s and time-outs without waiting.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"

namespace mw::supabase {

struct RetryConfig {
  std::chrono::nanoseconds initial_delay = std::chrono::seconds(1);
  std::chrono::nanoseconds max_delay = std::chrono::seconds(32);
  std::chrono::nanoseconds overall_timeout = std::chrono::seconds(60);
  std::uint32_t max_retries = 5;

  bool operator==(const RetryConfig&) const = default;
};

// A `Retry-After` value in whole seconds: an optional "+" and decimal
// digits, nothing else, within 64 bits. Dates, fractions, signs, blanks:
// none.
[[nodiscard]] std::optional<std::uint64_t> parse_retry_after(std::string_view value) noexcept;

// The wait before the attempt after `attempt` failed ones: initial_delay
// times 2^attempt, saturating, at most max_delay (2, 4, 8, 16 s by default).
[[nodiscard]] std::chrono::nanoseconds backoff_delay(const RetryConfig& config, std::uint32_t attempt) noexcept;

// Sends `request` until a reply other than 429 comes back, and returns it.
//
// The request is checked once first: a URL that does not parse or a header
// that cannot be sent is Supabase "failed to clone request for retry", a
// URL the credential rule refuses that refusal; nothing is sent then.
// Failures: Network of the last transport error after max_retries attempts
// (ERROR "Network request failed after max retries"); Supabase "Rate limit
// exceeded" at the max_retries-th 429 (ERROR "Rate limit exceeded"), with
// no wait; Supabase "operation timed out after N seconds (A attempts)" when
// the budget is spent before an attempt (ERROR "Operation exceeded overall
// timeout"). A reply larger than the client takes is returned at once, not
// resent; so is the error of a stop request (`request.stop`), which also
// ends a wait, or of the process ending (`platform::process_ending`).
// Retries log WARN "Network error, retrying" or "Rate limited, retrying".
[[nodiscard]] Result<net::HttpResponse> execute_with_retry(net::HttpClient& http, const net::HttpRequest& request,
                                                           const RetryConfig& config, const platform::Clock& clock,
                                                           platform::Sleeper& sleeper);

}  // namespace mw::supabase
