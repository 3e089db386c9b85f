#include "core/ffi/helpers.hpp"

#include <chrono>
#include <cstdint>
#include <future>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/platform/sleeper.hpp"
#include "core/text/utf8.hpp"

namespace mw::ffi {
namespace {

constexpr auto retry_delay = std::chrono::milliseconds(50);

// Succeeds when `path` is gone, whether it went now or was never there.
Result<void> remove_once(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (!error) return {};
  return std::unexpected(Error::io("cannot remove " + path.string() + ": " + error.message()));
}

void answered_for_waiter(std::uint64_t data, std::int8_t code) {
  reinterpret_cast<std::promise<std::int8_t>*>(data)->set_value(code);
}

}  // namespace

CallOutcome outcome_when_done(const std::shared_ptr<CoreFuture>& call) {
  for (;;) {
    std::promise<std::int8_t> answer;
    auto code = answer.get_future();
    call->poll(answered_for_waiter, reinterpret_cast<std::uint64_t>(&answer));
    if (code.get() == 0) return call->complete();
  }
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t limit) {
  if (utf8::first_characters(text, limit).size() == text.size()) return std::string(text);
  if (limit == 0) return {};
  return std::string(utf8::first_characters(text, limit - 1)) + "\u2026";
}

Result<void> remove_file_with_retry(const std::filesystem::path& path, platform::Sleeper& sleeper) {
  if (remove_once(path)) return {};
  (void)sleeper.sleep_for(retry_delay, {});
  return remove_once(path);
}

std::shared_ptr<CoreFuture> missing_required_field() {
  return ready_future(CallOutcome::failed({FfiErrorKind::InvalidInput, "missing required field"}));
}

void clear_stored_credentials(DaemonTokenStorage& store) {
  if (auto cleared = store.clear_tokens(); !cleared) {
    spdlog::warn("Failed to clear keychain session during sign out error={}", cleared.error().display());
  }
  if (auto cleared = store.clear_legacy_ping_token(); !cleared) {
    spdlog::warn("Failed to clear legacy ping token during sign out error={}", cleared.error().display());
  }
}

}  // namespace mw::ffi
