/*
 * Turns error values into the sentences a person reads. A sync run's messages are sorted into
 * three groups, counted or quoted, and joined line by line, while single errors are mapped by
 * their kind. The functions keep no state, so the same input gives the same text.
 */
#include "desktop/state/errors.hpp"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/ffi/ffi_error.hpp"
#include "core/text/utf8.hpp"

namespace mw::state {
namespace {

constexpr std::size_t quoted_sync_error_limit = 256;

// `text` whole up to 256 user-perceived characters, else its first 255 and
// "…" (graphemes, so a cut never splits an accented letter or an emoji).
std::string quoted_sync_error(const std::string& text) {
  const QString whole = QString::fromStdString(text);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  std::size_t count = 0;
  qsizetype cut = -1;
  while (graphemes.toNextBoundary() != -1) {
    ++count;
    // Remembers the end of the 255th character in case the text proves too long. With 256
    // characters the loop runs out and the text is returned whole; the 257th makes it return the
    // first 255 and the ellipsis, 256 in all.
    if (count == quoted_sync_error_limit - 1) cut = graphemes.position();
    if (count > quoted_sync_error_limit) return whole.left(cut).toStdString() + "\u2026";
  }
  return text;
}

std::string note_count_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " note" : " notes");
}

}  // namespace

std::string core_error_message(const models::MarblewickError& error) {
  using Kind = models::MarblewickErrorKind;
  switch (error.kind) {
    case Kind::notFound: return "Resource not found";
    case Kind::notInitialized: return "Backend not initialized";
    case Kind::vaultLocked: return "Vault is locked - unlock required to access encrypted content";
    default:
      // A full disk is told in a person's words, not SQLite's.
      if (const auto disk = models::disk_trouble_sentence(error.payload)) return std::string(*disk);
      return error.payload;
  }
}

bool is_encryption_sync_message(const std::string& message) {
  static constexpr std::array<std::string_view, 4> words = {"encrypt", "decrypt", "vault", "locked"};
  // If lowering yields nothing, the message is searched as it stands, and then only lower-case
  // words match.
  const std::string lower = utf8::to_lower(message).value_or(message);
  return std::ranges::any_of(words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string sync_failure_message(const std::vector<std::string>& messages) {
  std::size_t encrypted = 0;
  // Both lists point into `messages`, which must not change while they are in use.
  std::vector<const std::string*> others;
  std::vector<const std::string*> told;
  for (const auto& message : messages) {
    // Said as it stands: no note failed.
    if (ffi::is_team_readable_text(message)) {
      told.push_back(&message);
    } else if (is_encryption_sync_message(message)) {
      ++encrypted;
    } else {
      others.push_back(&message);
    }
  }
  std::string text;
  if (encrypted > 0) {
    // Two locked notes and one "timeout" give "2 encrypted notes skipped. Unlock vault to sync.",
    // then "1 note failed to sync." and "Error: timeout", each on its own line.
    text = std::to_string(encrypted) + (encrypted == 1 ? " encrypted note" : " encrypted notes") +
           " skipped. Unlock vault to sync.";
  }
  if (!others.empty()) {
    if (!text.empty()) text += '\n';
    text += note_count_text(others.size()) + " failed to sync.\nError: " + quoted_sync_error(*others.front());
  }
  for (const std::string* line : told) {
    if (!text.empty()) text += '\n';
    text += *line;
  }
  return text;
}

models::MarblewickError locked_note_error(models::MarblewickError error, bool vault_here) {
  // Only vaultLocked without a vault is replaced, and its payload is dropped; every other error
  // passes through unchanged.
  if (error.kind != models::MarblewickErrorKind::vaultLocked || vault_here) return error;
  return models::MarblewickError{models::MarblewickErrorKind::keyNotImported, {}};
}

bool is_network_error(const models::MarblewickError& error) noexcept {
  return error.kind == models::MarblewickErrorKind::network || error.kind == models::MarblewickErrorKind::timeout;
}

std::string GitHubError::description() const {
  switch (kind) {
    case Kind::networkError: return "Network error: " + message;
    case Kind::invalidConfig: return "Invalid " + message + ": " + reason;
    case Kind::tokenStorageFailed: return "Failed to store token: " + message;
    case Kind::syncConflict: return "Sync conflict: " + message;
    case Kind::authExpired: return "GitHub authorization expired. Please try again.";
    case Kind::authDenied: return "GitHub authorization was denied.";
    case Kind::pollTimeout: return "Authorization timed out. Please try again.";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks its text.
  return message;
}

}  // namespace mw::state
