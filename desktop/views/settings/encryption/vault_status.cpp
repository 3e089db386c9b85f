/*
 * Turns the vault's state into the words, colour and symbol the views show. Each method tests
 * `configured` first, so `unlocked` counts for nothing until a key is set up.
 */
#include "desktop/views/settings/encryption/vault_status.hpp"

#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::settings {

QString VaultStatus::text() const {
  if (!configured) return QStringLiteral("Not Configured");
  return unlocked ? QStringLiteral("Unlocked") : QStringLiteral("Locked");
}

QString VaultStatus::color_role() const {
  if (!configured) return QStringLiteral("textSecondary");
  return unlocked ? QStringLiteral("success") : QStringLiteral("warning");
}

QString VaultStatus::action_text() const {
  if (!configured) return QStringLiteral("Set Up Encryption");
  return unlocked ? QStringLiteral("Lock") : QStringLiteral("Unlock");
}

QString VaultStatus::action_symbol() const {
  if (!configured) return QStringLiteral("lock.badge.clock");
  return unlocked ? QStringLiteral("lock") : QStringLiteral("lock.open");
}

// lock_then_read leaves still_open false when no provider remains to ask, so a failed lock gives
// no message then either.
std::optional<QString> lock_failure_message(const LockOutcome& outcome) {
  if (!outcome.still_open || !outcome.failure) return std::nullopt;
  return QString::fromUtf8(kit::UserFriendlyError::message(*outcome.failure));
}

}  // namespace mw::views::settings
