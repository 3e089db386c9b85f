/*
 * Keeps the typed address and turns edits into change signals, then passes Invite and Cancel on to
 * the callbacks given at construction. Whether inviting is allowed is not stored: is_valid_email
 * works it out from the current text whenever it is asked, for the property and for invite()
 * alike.
 */
#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"

#include <QStringList>

#include <algorithm>
#include <utility>

#include "desktop/views/windows/teams/team_text.hpp"

namespace mw::views::teams {

bool is_valid_email(const QString& text) {
  const QString address = without_edge_blanks(text);
  const QStringList parts = address.split(u'@', Qt::SkipEmptyParts);
  if (parts.size() != 2 || parts[0].isEmpty()) return false;
  const QString& domain = parts[1];
  if (!domain.contains(u'.')) return false;
  const QStringList labels = domain.split(u'.', Qt::SkipEmptyParts);
  return labels.size() >= 2 && std::ranges::none_of(labels, [](const QString& label) { return label.isEmpty(); });
}

InviteMemberSheetController::InviteMemberSheetController(Action on_invite, Action on_dismiss, QObject* parent)
    : QObject(parent), on_invite_(std::move(on_invite)), on_dismiss_(std::move(on_dismiss)) {}

void InviteMemberSheetController::set_email(const QString& email) {
  if (email == email_) return;
  const bool was_disabled = is_invite_disabled();
  email_ = email;
  emit emailChanged();
  if (is_invite_disabled() != was_disabled) emit inviteDisabledChanged();
}

void InviteMemberSheetController::invite() {
  if (is_invite_disabled()) return;
  if (on_invite_) on_invite_();
}

void InviteMemberSheetController::cancel() {
  if (on_dismiss_) on_dismiss_();
}

}  // namespace mw::views::teams
