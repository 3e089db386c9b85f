/*
 * Tracks the picked role against the member's present one and runs the save as a coroutine. A pick
 * arrives as text, is matched to the table of offered roles and stored; save_task() marks the
 * sheet as saving and starts save_run, which awaits the host and then either shows the error or
 * dismisses. Whether Save is on depends on both the pick and the saving flag, so each setter
 * compares can_save() before and after its change.
 */
#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"

#include <QVariantMap>

#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::teams {

using state::bound;

namespace member_role_sheet {

struct Option {
  models::TeamRole role;
  const char* title;
  const char* description;
};

// The roles a member may be given, in the order offered.
constexpr Option options[] = {
    {models::TeamRole::admin, "Admin", "Can manage team members and settings"},
    {models::TeamRole::member, "Member", "Can view and edit shared content"},
};

QString role_text(models::TeamRole role) { return kit::qt_text(mw::to_text(role)); }

}  // namespace member_role_sheet

MemberRoleSheetController::MemberRoleSheetController(const models::TeamMember& member, ChangeRole on_change_role,
                                                     Action on_dismiss, QObject* parent)
    : QObject(parent),
      on_change_role_(std::move(on_change_role)),
      on_dismiss_(std::move(on_dismiss)),
      user_id_(kit::qt_text(member.user_id)),
      role_(member.role),
      selected_(member.role) {}

QString MemberRoleSheetController::current_role() const { return member_role_sheet::role_text(role_); }

QString MemberRoleSheetController::selected_role() const { return member_role_sheet::role_text(selected_); }

void MemberRoleSheetController::set_selected_role(const QString& role) {
  for (const auto& option : member_role_sheet::options) {
    // Matched against the same role_text that options() hands out, so the two agree whatever the
    // spelling is.
    if (role == member_role_sheet::role_text(option.role)) {
      set_selected(option.role);
      return;
    }
  }
}

void MemberRoleSheetController::set_selected(models::TeamRole role) {
  if (role == selected_) return;
  // For a member, picking admin moves can_save() from false to true; going back to member moves it
  // to false again. During a save it stays false, so only selectedRoleChanged is emitted.
  const bool could = can_save();
  selected_ = role;
  emit selectedRoleChanged();
  if (can_save() != could) emit canSaveChanged();
}

QVariantList MemberRoleSheetController::options() const {
  QVariantList rows;
  for (const auto& option : member_role_sheet::options) {
    const QString title = QString::fromLatin1(option.title);
    const QString description = QString::fromLatin1(option.description);
    rows.append(QVariantMap{
        {QStringLiteral("role"), member_role_sheet::role_text(option.role)},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("accessibleName"), title + QStringLiteral(": ") + description},
    });
  }
  return rows;
}

QString MemberRoleSheetController::save_title() const {
  return saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save");
}

void MemberRoleSheetController::save() { (void)save_task(); }

QCoro::Task<void> MemberRoleSheetController::save_task() {
  // With no sheet given, save_run ends at once, so a caller can await the result either way.
  if (!can_save()) return save_run({}, {}, selected_);
  set_saving(true);
  set_error({});
  // The callback and the role go in by value: a pick made while the host answers does not alter
  // the request under way.
  return save_run(QPointer<MemberRoleSheetController>(this), on_change_role_, selected_);
}

QCoro::Task<void> MemberRoleSheetController::save_run(QPointer<MemberRoleSheetController> self,
                                                      ChangeRole on_change_role, models::TeamRole role) {
  if (!self) co_return;
  state::ProviderResult<void> changed;
  if (on_change_role) changed = co_await bound(self, on_change_role(role));
  if (!changed) {
    self->set_error(kit::qt_text(changed.error().description()));
    self->set_saving(false);
    co_return;
  }
  // Stays saving: the sheet is on its way out.
  const Action on_dismiss = self->on_dismiss_;
  // Called through the local copy, because dismissing may destroy the sheet and its on_dismiss_
  // with it. Nothing may touch self after this.
  if (on_dismiss) on_dismiss();
}

void MemberRoleSheetController::cancel() {
  if (saving_) return;
  if (on_dismiss_) on_dismiss_();
}

void MemberRoleSheetController::set_saving(bool saving) {
  if (saving == saving_) return;
  const bool could = can_save();
  saving_ = saving;
  emit savingChanged();
  if (can_save() != could) emit canSaveChanged();
}

void MemberRoleSheetController::set_error(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

}  // namespace mw::views::teams
