/*
 * Collects a recovery key and a twice-typed password and sends them off as one import. The field
 * setters go through change_field, which works out whether the edit altered what the page may do
 * or warn about. importKey starts import_run, whose outcome lands in take_import as a success
 * state or a message. Only that success state lets done announce the end.
 */
#include "desktop/views/settings/encryption/recovery_key_import_controller.hpp"

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/encryption/encryption_rules.hpp"

namespace mw::views::settings {

using state::bound;

RecoveryKeyImportController::~RecoveryKeyImportController() = default;

// Takes both answers before the edit and again after it. showMismatch has no signal of its own and
// is announced by canImportChanged, so a change in either must emit it. Typing a wrong first
// character into the confirmation leaves can_import false but turns show_mismatch on, and the
// signal goes out. The setter's own signal follows.
template <class Apply>
void RecoveryKeyImportController::change_field(Apply apply) {
  const bool could_import = can_import();
  const bool mismatched = show_mismatch();
  apply();
  if (can_import() != could_import || show_mismatch() != mismatched) emit canImportChanged();
}

void RecoveryKeyImportController::set_recovery_key(const QString& key) {
  if (key == recovery_key_) return;
  change_field([&] { recovery_key_ = key; });
  emit recoveryKeyChanged();
}

void RecoveryKeyImportController::set_new_password(const QString& password) {
  if (password == new_password_) return;
  change_field([&] { new_password_ = password; });
  emit newPasswordChanged();
}

void RecoveryKeyImportController::set_confirm_password(const QString& password) {
  if (password == confirm_password_) return;
  change_field([&] { confirm_password_ = password; });
  emit confirmPasswordChanged();
}

// Eleven matching characters are not enough, twelve are. The running import is left out, which is
// why importKey tests is_loading_ itself.
bool RecoveryKeyImportController::can_import() const {
  return !trimmed_recovery_key(recovery_key_).isEmpty() && character_count(new_password_) >= import_password_minimum &&
         same_password(new_password_, confirm_password_);
}

// An untouched, empty field gives no warning, though it blocks the import.
bool RecoveryKeyImportController::show_length_warning() const {
  return !new_password_.isEmpty() && character_count(new_password_) < import_password_minimum;
}

bool RecoveryKeyImportController::show_mismatch() const {
  return !confirm_password_.isEmpty() && !same_password(new_password_, confirm_password_);
}

QString RecoveryKeyImportController::import_text() const {
  return is_loading_ ? QStringLiteral("Importing...") : QStringLiteral("Import Recovery Key");
}

void RecoveryKeyImportController::importKey() {
  if (is_loading_ || !can_import()) return;
  // Raised before the run: with no provider import_run ends within this call, and take_import
  // lowers the flag again.
  set_is_loading(true);
  set_error_message(std::nullopt);
  (void)import_run(QPointer<RecoveryKeyImportController>(this));
}

QCoro::Task<void> RecoveryKeyImportController::import_run(QPointer<RecoveryKeyImportController> self) {
  // Called on a live object, so self needs no check until the first wait.
  state::EncryptionDataProvider* provider = self->provider();
  if (provider == nullptr) {
    self->take_import(std::unexpected(no_provider()));
    co_return;
  }
  // The fields stay as typed; only what is sent is trimmed.
  auto running = provider->import_recovery_key(secret_of(trimmed_recovery_key(self->recovery_key_)),
                                               secret_of(self->new_password_));
  // Gone meanwhile: the import stands or fails all the same.
  state::ProviderResult<void> imported = co_await bound(self, std::move(running));
  self->take_import(std::move(imported));
}

// Success is kept once reached: a later failure sets a message but does not take is_success_ back,
// and a second success emits nothing. Loading goes down last, so the result is in place before the
// page looks idle.
void RecoveryKeyImportController::take_import(state::ProviderResult<void> imported) {
  if (imported) {
    if (!is_success_) {
      is_success_ = true;
      emit isSuccessChanged();
    }
  } else if (state::is_wrong_recovery_key(imported.error())) {
    // The import's own sentence: it says what the user can act on, and
    // holds nothing of the key.
    set_error_message(QString::fromStdString(imported.error().payload));
  } else {
    set_error_message(QString::fromUtf8(kit::UserFriendlyError::message(imported.error())));
  }
  set_is_loading(false);
}

void RecoveryKeyImportController::done() {
  if (!is_success_) return;
  const QPointer<RecoveryKeyImportController> self(this);
  emit completed();
  // Whoever heard `completed` may have let the page go.
  if (!self) return;
  emit dismissed();
}

void RecoveryKeyImportController::set_is_loading(bool loading) {
  if (loading == is_loading_) return;
  is_loading_ = loading;
  // No canImportChanged here, since can_import does not depend on loading.
  emit isLoadingChanged();
}

void RecoveryKeyImportController::set_error_message(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::settings
