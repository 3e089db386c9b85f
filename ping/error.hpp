#pragma once

// `PingError`, the one error type of the agent ping library, and
// `PingResult<T>`.
//
// An error is a kind and, for the kinds that carry one, a payload text: the
// display text of what failed underneath (the keychain's or the system's
// words, the JSON reader's message, the HTTP client's text). `display()` is
// the text users read; no payload ever holds a token or a token file's text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mw::ping {

enum class PingErrorKind : std::uint8_t {
  NotAuthenticated,
  InvalidToken,
  TokenStorage,
  SessionExpired,
  Supabase,
  ServiceUnavailable,
  RateLimited,
  QueueFull,
  Http,
  Json,
  WebSocket,
  Timeout,
  Dismissed,
  InvalidRequest,
  Storage,
  DialogNotFound,
  DialogProcess,
  Config,
  History,
};

inline constexpr std::size_t ping_error_kind_count = 19;

class PingError {
 public:
  static PingError not_authenticated() { return PingError(PingErrorKind::NotAuthenticated, {}); }
  static PingError invalid_token(std::string text) { return {PingErrorKind::InvalidToken, std::move(text)}; }
  // A keychain or token file failure: the system's or the library's words.
  static PingError token_storage(std::string text) { return {PingErrorKind::TokenStorage, std::move(text)}; }
  static PingError session_expired() { return PingError(PingErrorKind::SessionExpired, {}); }
  static PingError supabase(std::string text) { return {PingErrorKind::Supabase, std::move(text)}; }
  static PingError service_unavailable() { return PingError(PingErrorKind::ServiceUnavailable, {}); }
  static PingError rate_limited() { return PingError(PingErrorKind::RateLimited, {}); }
  static PingError queue_full() { return PingError(PingErrorKind::QueueFull, {}); }
  static PingError http(std::string text) { return {PingErrorKind::Http, std::move(text)}; }
  static PingError json(std::string text) { return {PingErrorKind::Json, std::move(text)}; }
  static PingError websocket(std::string text) { return {PingErrorKind::WebSocket, std::move(text)}; }
  static PingError timeout() { return PingError(PingErrorKind::Timeout, {}); }
  static PingError dismissed() { return PingError(PingErrorKind::Dismissed, {}); }
  static PingError invalid_request(std::string text) { return {PingErrorKind::InvalidRequest, std::move(text)}; }
  // A failure of the local notification and queue files.
  static PingError storage(std::string text) { return {PingErrorKind::Storage, std::move(text)}; }
  static PingError dialog_not_found() { return PingError(PingErrorKind::DialogNotFound, {}); }
  static PingError dialog_process(std::string text) { return {PingErrorKind::DialogProcess, std::move(text)}; }
  static PingError config(std::string text) { return {PingErrorKind::Config, std::move(text)}; }
  static PingError history(std::string text) { return {PingErrorKind::History, std::move(text)}; }

  [[nodiscard]] PingErrorKind kind() const noexcept { return kind_; }
  // The payload's display text; empty for the kinds without one.
  [[nodiscard]] const std::string& detail() const noexcept { return detail_; }
  // "Token storage error: Failed to read from keychain: ..."
  [[nodiscard]] std::string display() const;

  bool operator==(const PingError&) const = default;

 private:
  PingError(PingErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  PingErrorKind kind_;
  std::string detail_;
};

template <class T>
using PingResult = std::expected<T, PingError>;

// The kind's name, as in "TokenStorage".
[[nodiscard]] std::string_view kind_name(PingErrorKind kind) noexcept;

}  // namespace mw::ping
