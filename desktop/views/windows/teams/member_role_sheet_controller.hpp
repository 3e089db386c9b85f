#pragma once

// The Change Role sheet for one member: admin or member picked, the change
// sent through the host, a refusal shown in place with the pick kept, and
// the sheet dismissed once the host says it is done. The owner's role is
// never offered.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>

#include "desktop/models/teams.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::teams {

class MemberRoleSheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString memberUserId READ member_user_id CONSTANT)
  // Who the sheet is for: the records carry no name.
  Q_PROPERTY(QString memberShortId READ member_short_id CONSTANT)
  // "owner" | "admin" | "member".
  Q_PROPERTY(QString currentRole READ current_role CONSTANT)
  Q_PROPERTY(QString selectedRole READ selected_role WRITE set_selected_role NOTIFY selectedRoleChanged)
  // Each {role, title, description, accessibleName}, admin first.
  Q_PROPERTY(QVariantList options READ options CONSTANT)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY savingChanged)
  // The last save's failure; "" when none.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)
  Q_PROPERTY(bool canCancel READ can_cancel NOTIFY savingChanged)
  Q_PROPERTY(QString saveTitle READ save_title NOTIFY savingChanged)

 public:
  using ChangeRole = std::function<QCoro::Task<state::ProviderResult<void>>(models::TeamRole role)>;
  using Action = std::function<void()>;

  // Starts on the member's role. Either action may be empty.
  MemberRoleSheetController(const models::TeamMember& member, ChangeRole on_change_role, Action on_dismiss,
                            QObject* parent = nullptr);

  [[nodiscard]] QString member_user_id() const { return user_id_; }
  [[nodiscard]] QString member_short_id() const { return user_id_.left(8); }
  [[nodiscard]] QString current_role() const;
  [[nodiscard]] QString selected_role() const;
  // "admin" or "member"; anything else is passed over.
  void set_selected_role(const QString& role);
  [[nodiscard]] models::TeamRole selected() const noexcept { return selected_; }
  [[nodiscard]] QVariantList options() const;
  [[nodiscard]] bool is_saving() const noexcept { return saving_; }
  [[nodiscard]] QString error_message() const { return error_; }
  [[nodiscard]] bool has_error() const { return !error_.isEmpty(); }
  [[nodiscard]] bool can_save() const noexcept { return !saving_ && selected_ != role_; }
  [[nodiscard]] bool can_cancel() const noexcept { return !saving_; }
  [[nodiscard]] QString save_title() const;

  Q_INVOKABLE void pick(const QString& role) { set_selected_role(role); }
  // Save, and Return: nothing unless a new role is picked and no save runs.
  Q_INVOKABLE void save();
  // The same, ending once the host has answered.
  [[nodiscard]] QCoro::Task<void> save_task();
  // Cancel, and Escape: nothing while a save runs.
  Q_INVOKABLE void cancel();

 signals:
  void selectedRoleChanged();
  void savingChanged();
  void errorChanged();
  void canSaveChanged();

 private:
  static QCoro::Task<void> save_run(QPointer<MemberRoleSheetController> self, ChangeRole on_change_role,
                                    models::TeamRole role);

  void set_selected(models::TeamRole role);
  void set_saving(bool saving);
  void set_error(const QString& error);

  ChangeRole on_change_role_;
  Action on_dismiss_;
  QString user_id_;
  models::TeamRole role_;
  models::TeamRole selected_;
  bool saving_ = false;
  QString error_;
};

}  // namespace mw::views::teams
