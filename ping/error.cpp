/*
 * Turns an error kind into the text users read and into its name. Both lookups use one constant
 * table indexed by the kind's numeric value. `display()` appends the error's payload to the table
 * text for the kinds marked as carrying one.
 */
#include "ping/error.hpp"

#include <array>

namespace mw::ping {
namespace {

struct KindText {
  std::string_view name;
  // The whole text of a kind without payload; the prefix of one with.
  std::string_view text;
  bool has_payload;
};

// The rows must stand in the order of the enumerators, since a kind's number is its row:
// `TokenStorage` is 2, the third row. A surplus row fails to compile, but a missing one compiles,
// shifts the texts after the gap and leaves the last row empty.
constexpr std::array<KindText, ping_error_kind_count> kind_texts = {{
    {"NotAuthenticated", "Not authenticated. Run 'marblewick-ping auth' first.", false},
    {"InvalidToken", "Invalid token format: ", true},
    {"TokenStorage", "Token storage error: ", true},
    {"SessionExpired", "Session expired. Run 'marblewick-ping auth' to re-authenticate.", false},
    {"Supabase", "Supabase error: ", true},
    {"ServiceUnavailable", "Marblewick service unavailable. Try again later.", false},
    {"RateLimited", "Auto-response rate limit exceeded (10/hour). Wait before adding more.", false},
    {"QueueFull", "Queue limit reached (100 items max). Remove or use existing items first.", false},
    {"Http", "HTTP error: ", true},
    {"Json", "JSON error: ", true},
    {"WebSocket", "WebSocket error: ", true},
    {"Timeout", "Timeout waiting for response", false},
    {"Dismissed", "User dismissed the notification", false},
    {"InvalidRequest", "Invalid MCP request: ", true},
    {"Storage", "Storage error: ", true},
    {"DialogNotFound",
     "Dialog helper 'marblewick-dialog' not found. Install it to answer pings in local dialogs.", false},
    {"DialogProcess", "Dialog process error: ", true},
    {"Config", "Config error: ", true},
    {"History", "History error: ", true},
}};

const KindText& text_of(PingErrorKind kind) { return kind_texts[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string PingError::display() const {
  const KindText& entry = text_of(kind_);
  std::string out(entry.text);
  if (entry.has_payload) out += detail_;
  return out;
}

std::string_view kind_name(PingErrorKind kind) noexcept { return text_of(kind).name; }

}  // namespace mw::ping
