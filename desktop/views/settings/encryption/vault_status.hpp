#pragma once

// What the encryption page and the Security pane both show of the vault,
// and the two reads they both make: whether a key is set up and then
// whether it is open, and a lock followed by a fresh read of whether the
// vault is still open (a lock that failed may have left the key in memory).
// The owner is any QObject with `provider()`; the reads end early, with
// none, once it has gone.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/service_providers.hpp"

namespace mw::views::settings {

struct VaultStatus {
  bool configured = false;
  bool unlocked = false;

  // "Not Configured", "Locked" or "Unlocked".
  [[nodiscard]] QString text() const;
  // The theme colour of the text: "textSecondary", "warning" or "success".
  [[nodiscard]] QString color_role() const;
  // The one action the status offers: "Set Up Encryption", "Unlock", "Lock".
  [[nodiscard]] QString action_text() const;
  [[nodiscard]] QString action_symbol() const;
};

struct LockOutcome {
  bool still_open = false;
  std::optional<models::MarblewickError> failure;
};

// No provider, or none any more, reads as a failed read does: nothing set up.
template <class Owner>
QCoro::Task<std::optional<VaultStatus>> read_vault_status(QPointer<Owner> owner) {
  state::EncryptionDataProvider* provider = owner->provider();
  if (provider == nullptr) co_return VaultStatus{};
  const bool configured = co_await provider->is_encryption_configured();
  if (!owner) co_return std::nullopt;
  // The owner may have been given another provider meanwhile.
  provider = owner->provider();
  if (provider == nullptr) co_return VaultStatus{};
  const bool unlocked = co_await provider->is_unlocked();
  if (!owner) co_return std::nullopt;
  co_return VaultStatus{.configured = configured, .unlocked = unlocked};
}

template <class Owner>
QCoro::Task<std::optional<LockOutcome>> lock_then_read(QPointer<Owner> owner) {
  state::EncryptionDataProvider* provider = owner->provider();
  if (provider == nullptr) co_return std::nullopt;
  auto locked = co_await provider->lock();
  if (!owner) co_return std::nullopt;
  LockOutcome outcome;
  if (!locked) outcome.failure = std::move(locked.error());
  provider = owner->provider();
  if (provider != nullptr) {
    outcome.still_open = co_await provider->is_unlocked();
    if (!owner) co_return std::nullopt;
  }
  co_return outcome;
}

// The message a lock leaves: a vault that reads locked is locked whatever
// the call said; one still open after a lock that worked was opened again
// meanwhile. Only a failed lock on a vault still open has something to say.
[[nodiscard]] std::optional<QString> lock_failure_message(const LockOutcome& outcome);

}  // namespace mw::views::settings
