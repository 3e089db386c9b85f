/*
 * Holds the text typed into the Edit Team sheet and runs one save at a time through the host's
 * callback. Setters signal only real changes, and a change to the name or the saving state goes
 * through updating_can_save, since both decide whether saving is possible. save_task checks and
 * trims the text and turns saving on, then save_run waits for the host and either shows the error
 * or asks to be dismissed.
 */
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/team_text.hpp"

namespace mw::views::teams {

using state::bound;

TeamEditSheetController::TeamEditSheetController(const models::Team& team, SaveAction on_save, Action on_dismiss,
                                                 QObject* parent)
    : QObject(parent),
      on_save_(std::move(on_save)),
      on_dismiss_(std::move(on_dismiss)),
      name_(kit::qt_text(team.name)),
      description_(team.description ? kit::qt_text(*team.description) : QString()) {}

// Compares can_save() before and after the change, so typing from "" to "O" emits the signal while
// "O" to "Op" does not.
template <class Change>
void TeamEditSheetController::updating_can_save(Change change) {
  const bool could = can_save();
  change();
  if (can_save() != could) emit canSaveChanged();
}

void TeamEditSheetController::set_name(const QString& name) {
  if (name == name_) return;
  updating_can_save([&] { name_ = name; });
  emit nameChanged();
}

void TeamEditSheetController::set_description(const QString& description) {
  if (description == description_) return;
  description_ = description;
  emit descriptionChanged();
}

bool TeamEditSheetController::can_save() const { return !saving_ && !without_edge_blanks(name_).isEmpty(); }

QString TeamEditSheetController::save_title() const {
  return saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save");
}

void TeamEditSheetController::save() { (void)save_task(); }

QCoro::Task<void> TeamEditSheetController::save_task() {
  const QString name = without_edge_blanks(name_);
  // The null pointer makes save_run end at once, so a refused save still hands back a task that
  // can be awaited.
  if (saving_ || name.isEmpty()) return save_run(QPointer<TeamEditSheetController>(), {}, {}, {});
  const QString description = without_edge_blanks(description_);
  // Turned on before the host is asked, so a second save is refused above while the first one
  // waits.
  set_saving(true);
  set_error({});
  return save_run(QPointer<TeamEditSheetController>(this), on_save_, name.toStdString(),
                  description.isEmpty() ? std::nullopt : std::optional<std::string>(description.toStdString()));
}

QCoro::Task<void> TeamEditSheetController::save_run(QPointer<TeamEditSheetController> self, SaveAction on_save,
                                                    std::string name, std::optional<std::string> description) {
  if (!self) co_return;
  state::ProviderResult<void> saved;
  if (on_save) saved = co_await bound(self, on_save(std::move(name), std::move(description)));
  if (!saved) {
    self->set_error(kit::qt_text(saved.error().description()));
    self->set_saving(false);
    co_return;
  }
  // Stays saving: the sheet is on its way out.
  const Action on_dismiss = self->on_dismiss_;
  // Runs on a local copy, which stays valid even if dismissing destroys the sheet and its
  // on_dismiss_.
  if (on_dismiss) on_dismiss();
}

void TeamEditSheetController::cancel() {
  if (saving_) return;
  if (on_dismiss_) on_dismiss_();
}

void TeamEditSheetController::set_saving(bool saving) {
  if (saving == saving_) return;
  updating_can_save([&] { saving_ = saving; });
  emit savingChanged();
}

void TeamEditSheetController::set_error(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

}  // namespace mw::views::teams
