/*
 * Holds the state of the duplicate id sheet and carries out its two endings. Selecting changes the
 * choice, from which the button's text and style follow; resolving awaits the presenter's action
 * and then either shows its error or dismisses the sheet; cancelling dismisses it directly. The
 * resolving and dismissed flags guard these entry points, so one resolution runs at a time and a
 * closed sheet ignores further input.
 */
#include "desktop/views/sheets/files/duplicate_id_sheet_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::sheets {

using state::bound;

namespace duplicate_id {
namespace {

// Rows stand in the enum's order because the enum value is the index: `ignore` is 2 and reads the
// third row. Reordering one without the other would attach the wrong texts to a choice.
constexpr std::array<DuplicateIdResolutionTexts, 3> resolution_texts{{
    {"Generate new ID for displaced file", "Fix Displaced File",
     "Generate a new UUID for the displaced file. The new owner keeps the original ID.",
     "Generate New ID for Displaced File", true},
    {"Generate new ID for new owner", "Fix New Owner",
     "Generate a new UUID for the new owner. The displaced file keeps the original ID.",
     "Generate New ID for New Owner", false},
    {"Ignore conflict", "Ignore",
     "Leave both files as-is. One file will remain without a valid ID mapping until manually resolved.",
     "Ignore Conflict", false},
}};

}  // namespace
}  // namespace duplicate_id

const DuplicateIdResolutionTexts& texts_of(DuplicateIdResolution resolution) {
  return duplicate_id::resolution_texts.at(static_cast<std::size_t>(resolution));
}

std::string_view raw_value(DuplicateIdResolution resolution) { return texts_of(resolution).raw_value; }

// "Ignore conflict" gives `ignore`, but the button label "Ignore Conflict" gives none.
std::optional<DuplicateIdResolution> duplicate_id_resolution(std::string_view raw) {
  const auto found = std::ranges::find_if(all_duplicate_id_resolutions,
                                          [raw](DuplicateIdResolution r) { return raw_value(r) == raw; });
  if (found == all_duplicate_id_resolutions.end()) return std::nullopt;
  return *found;
}

DuplicateIdSheetController::DuplicateIdSheetController(QObject* parent) : QObject(parent) {}

DuplicateIdSheetController::DuplicateIdSheetController(DuplicateIdConflict conflict, ResolveAction on_resolve,
                                                       std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent),
      conflict_(std::move(conflict)),
      on_resolve_(std::move(on_resolve)),
      on_dismiss_(std::move(on_dismiss)) {}

// All four conflict properties share one change signal, and writing an equal value sends none.
void DuplicateIdSheetController::set_conflict_field(std::string& field, const QString& value) {
  std::string text = value.toStdString();
  if (text == field) return;
  field = std::move(text);
  emit conflictChanged();
}

void DuplicateIdSheetController::set_conflict_id(const QString& id) { set_conflict_field(conflict_.id, id); }
void DuplicateIdSheetController::set_duplicate_id(const QString& id) { set_conflict_field(conflict_.duplicate_id, id); }
void DuplicateIdSheetController::set_new_owner_path(const QString& path) {
  set_conflict_field(conflict_.new_owner_path, path);
}
void DuplicateIdSheetController::set_displaced_path(const QString& path) {
  set_conflict_field(conflict_.displaced_path, path);
}

QVariantList DuplicateIdSheetController::options() {
  QVariantList listed;
  for (const DuplicateIdResolution resolution : all_duplicate_id_resolutions) {
    const auto& texts = texts_of(resolution);
    QVariantMap option;
    option.insert(QStringLiteral("title"), kit::qt_text(texts.title));
    option.insert(QStringLiteral("description"), kit::qt_text(texts.description));
    option.insert(QStringLiteral("recommended"), texts.recommended);
    listed.append(option);
  }
  return listed;
}

QString DuplicateIdSheetController::resolve_button_text() const {
  return kit::qt_text(texts_of(selected_).resolve_label);
}

QString DuplicateIdSheetController::resolve_button_variant() const {
  return selected_ == DuplicateIdResolution::ignore ? QStringLiteral("secondary") : QStringLiteral("primary");
}

void DuplicateIdSheetController::select(DuplicateIdResolution resolution) {
  if (is_resolving_ || is_dismissed_ || resolution == selected_) return;
  selected_ = resolution;
  emit selectedResolutionChanged();
}

void DuplicateIdSheetController::select(int index) {
  // Checked before the cast, since -1 would turn into a huge index and make `at` throw. With three
  // resolutions, 0 to 2 pass.
  if (index < 0 || index >= static_cast<int>(all_duplicate_id_resolutions.size())) return;
  select(all_duplicate_id_resolutions.at(static_cast<std::size_t>(index)));
}

// The task starts at once and carries on after its handle is dropped, so nobody has to await it.
void DuplicateIdSheetController::resolve() { (void)resolve_task(); }

QCoro::Task<void> DuplicateIdSheetController::resolve_task() {
  return resolve_run(QPointer<DuplicateIdSheetController>(this));
}

// Static, with the sheet held by a QPointer, so that the coroutine's frame does not rely on a bare
// `this` across the wait.
QCoro::Task<void> DuplicateIdSheetController::resolve_run(QPointer<DuplicateIdSheetController> self) {
  // Runs at once up to the wait, so a second press finds it running.
  if (!self || self->is_resolving_ || self->is_dismissed_) co_return;
  // Without an action there is nothing to wait for or to fail, so the sheet just closes.
  if (self->on_resolve_) {
    self->set_error_message(std::nullopt);
    self->set_is_resolving(true);
    // The presenter may let go of the sheet while it resolves.
    const ResolveAction on_resolve = self->on_resolve_;
    // The copied action lives in this coroutine's frame, so its captures last even if the sheet's
    // member is destroyed.
    auto running = on_resolve(self->conflict_, self->selected_);
    state::ProviderResult<void> resolved = co_await bound(self, std::move(running));
    // Cleared on both outcomes: after a failure the user must be able to choose again, retry or
    // cancel, all of which are refused while it is set.
    self->set_is_resolving(false);
    if (!resolved) {
      self->set_error_message(kit::qt_text(kit::UserFriendlyError::message(resolved.error())));
      co_return;
    }
  }
  self->dismiss();
}

void DuplicateIdSheetController::cancel() {
  if (is_resolving_ || is_dismissed_) return;
  dismiss();
}

// Has no guard of its own; callers check first. A running resolution needs no second check,
// because cancelling is refused until it ends.
void DuplicateIdSheetController::dismiss() {
  // Set before the signals, so a handler that calls back into cancel or resolve finds the sheet
  // closed and does not dismiss it twice.
  is_dismissed_ = true;
  emit isDismissedChanged();
  emit dismissRequested();
  // The presenter may let go of the sheet here.
  if (on_dismiss_) {
    // Called through a copy, because the member would go with the sheet in the middle of the call;
    // no member is touched afterwards.
    const auto on_dismiss = on_dismiss_;
    on_dismiss();
  }
}

void DuplicateIdSheetController::set_is_resolving(bool resolving) {
  if (resolving == is_resolving_) return;
  is_resolving_ = resolving;
  emit isResolvingChanged();
}

void DuplicateIdSheetController::set_error_message(std::optional<QString> message) {
  // Compares the optionals, so an empty message still differs from none: both read as empty text,
  // but only the former counts as an error.
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::sheets
