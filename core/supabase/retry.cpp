/*
 * Sends a request in a loop until a reply is final, the failures reach their limit or the time
 * budget is spent. Transport errors and 429 replies feed one failure counter, which also sets the
 * length of the backoff. A request that cannot be sent is turned away before the loop, and each
 * wait can be ended by the request's stop signal.
 */
#include "core/supabase/retry.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <string>

#include "core/platform/process_end.hpp"
#include "core/security/url.hpp"

namespace mw::supabase {
namespace {

using std::chrono::nanoseconds;

// Fractions are cut off, so 1.9 s is logged as 1.
long long whole_seconds(nanoseconds duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// The body of a reply larger than the client takes was never read whole,
// and resending would fetch it again.
bool is_oversized_reply(const Error& error) {
  // Recognised by the start of its message alone, so this text must stay in step with the one the
  // HTTP client writes.
  const auto* http = error.source() ? std::get_if<HttpError>(error.source()) : nullptr;
  return http != nullptr && http->message.starts_with("response larger than ");
}

Error cancelled() { return Error::network(HttpError{.code = 42, .message = "request cancelled"}); }

// Why `request` cannot be sent at all, before anything is.
std::optional<Error> unsendable(const net::HttpRequest& request) {
  if (!security::validate_url(request.url, request.url_source)) {
    return Error::supabase("failed to clone request for retry");
  }
  for (const SecretString& line : request.headers) {
    if (net::has_control_character(line.expose())) return Error::supabase("failed to clone request for retry");
  }
  // Only requests that carry credentials must also meet the stricter URL rule, and its own error
  // is passed on unchanged.
  if (request.credentials) {
    if (auto allowed = security::validate_credential_url(request.url, request.url_source); !allowed) {
      return std::move(allowed.error());
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> parse_retry_after(std::string_view value) noexcept {
  // Drops a single sign, so "+5" gives 5 while "++5" is refused by the digit check.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently. After
    // 1844674407370955161 a final 5 still fits, giving the 64-bit maximum, while a 6 is refused.
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

nanoseconds backoff_delay(const RetryConfig& config, std::uint32_t attempt) noexcept {
  const auto base = config.initial_delay.count();
  const auto most = std::numeric_limits<nanoseconds::rep>::max();
  // Overflow is ruled out before the shift: from attempt 63 on, or when base exceeds most >>
  // attempt, the delay saturates. With a 1 s base that begins at attempt 34, though max_delay caps
  // the result long before: attempt 6 would give 64 s and yields 32 s by default. A base of zero
  // or less means no growth at all.
  const nanoseconds grown =
      base <= 0 ? nanoseconds::zero()
                : (attempt >= 63 || base > (most >> attempt) ? nanoseconds::max() : nanoseconds(base << attempt));
  return std::min(grown, config.max_delay);
}

Result<net::HttpResponse> execute_with_retry(net::HttpClient& http, const net::HttpRequest& request,
                                             const RetryConfig& config, const platform::Clock& clock,
                                             platform::Sleeper& sleeper) {
  const platform::Clock::Instant start = clock.monotonic_now();
  const auto elapsed = [&] { return std::max(nanoseconds::zero(), clock.monotonic_now() - start); };
  if (auto refused = unsendable(request)) return std::unexpected(std::move(*refused));
  std::uint32_t attempts = 0;
  const auto count_failure = [&] {
    // Stops at the maximum instead of wrapping to 0, which would restart the count and the
    // backoff.
    if (attempts != std::numeric_limits<std::uint32_t>::max()) ++attempts;
  };
  for (;;) {
    // Checked only between attempts: with 60 s allowed, a send begun at 59 s runs on past the
    // budget. A timeout of zero sends nothing.
    if (elapsed() >= config.overall_timeout) {
      spdlog::error("Operation exceeded overall timeout elapsed_secs={} timeout_secs={} attempts={}",
                    whole_seconds(elapsed()), whole_seconds(config.overall_timeout), attempts);
      return std::unexpected(Error::supabase("operation timed out after " +
                                             std::to_string(whole_seconds(config.overall_timeout)) + " seconds (" +
                                             std::to_string(attempts) + " attempts)"));
    }
    auto reply = http.send(request);
    nanoseconds wait{};
    if (!reply) {
      // An exchange given up as the process ends is not sent again.
      if (platform::stop_or_end_requested(request.stop) || is_oversized_reply(reply.error())) return reply;
      count_failure();
      const std::string text = reply.error().display();
      // The failure is already counted, so max_retries limits sends, not resends: with 5, the
      // fifth failure is final after four waits. With 0 or 1 the first failure is final.
      if (attempts >= config.max_retries) {
        spdlog::error("Network request failed after max retries attempt={} error={}", attempts, text);
        return reply;
      }
      spdlog::warn("Network error, retrying attempt={} error={}", attempts, text);
      wait = backoff_delay(config, attempts);
    } else if (reply->status == 429) {
      count_failure();
      // The counter is shared, so three network errors and two 429s also reach a limit of 5; the
      // last failure decides which error is returned.
      if (attempts >= config.max_retries) {
        spdlog::error("Rate limit exceeded attempt={} max={}", attempts, config.max_retries);
        return std::unexpected(Error::supabase("Rate limit exceeded"));
      }
      const auto header = reply->header("Retry-After");
      const auto retry_after = header ? parse_retry_after(*header) : std::nullopt;
      spdlog::warn("Rate limited, retrying attempt={} retry_after={}", attempts,
                   retry_after ? std::to_string(*retry_after) : std::string("none"));
      // The server's wait replaces the backoff but is still capped: 120 becomes 32 s by default,
      // and 0 asks for no wait.
      if (retry_after) {
        const auto most = static_cast<std::uint64_t>(whole_seconds(nanoseconds::max()));
        // Compared as whole seconds first, because converting a huge value to nanoseconds would
        // overflow before min could cap it.
        wait = *retry_after >= most ? config.max_delay
                                    : std::min<nanoseconds>(std::chrono::seconds(*retry_after), config.max_delay);
      } else {
        wait = backoff_delay(config, attempts);
      }
    } else {
      // Error statuses other than 429 also leave here as replies, so the caller has to judge the
      // status.
      return reply;
    }
    if (!sleeper.sleep_for(wait, request.stop)) return std::unexpected(cancelled());
  }
}

}  // namespace mw::supabase
