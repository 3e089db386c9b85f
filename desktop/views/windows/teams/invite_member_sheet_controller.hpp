#pragma once

// The Invite Member sheet: the address being typed, and whether it may be
// sent. The page owns one for as long as it shows, so an address the
// service refused is still there when the sheet opens again; the page
// clears it once an invitation went out, or when the sheet is cancelled.

#include <QObject>
#include <QString>

#include <functional>

namespace mw::views::teams {

// An address worth sending: spaces and tabs at either end aside, exactly
// two non-empty pieces around at signs (a run of them counts as one), the
// second holding a full stop and splitting at full stops into at least two
// non-empty pieces (runs again count as one). The service checks it fully.
[[nodiscard]] bool is_valid_email(const QString& text);

class InviteMemberSheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email WRITE set_email NOTIFY emailChanged)
  Q_PROPERTY(bool isInviteDisabled READ is_invite_disabled NOTIFY inviteDisabledChanged)

 public:
  using Action = std::function<void()>;

  // Either action may be empty.
  InviteMemberSheetController(Action on_invite, Action on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString email() const { return email_; }
  void set_email(const QString& email);
  [[nodiscard]] bool is_invite_disabled() const { return !is_valid_email(email_); }

  // Invite, and Return in the field: nothing while the address may not be
  // sent.
  Q_INVOKABLE void invite();
  // Cancel, and Escape.
  Q_INVOKABLE void cancel();
  Q_INVOKABLE bool isValidEmail(const QString& text) const { return is_valid_email(text); }

 signals:
  void emailChanged();
  void inviteDisabledChanged();

 private:
  Action on_invite_;
  Action on_dismiss_;
  QString email_;
};

}  // namespace mw::views::teams
