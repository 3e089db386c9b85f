#pragma once

// What the team and sharing handlers share beside the labels' helpers (the
// back-end check, a failed call as the handler's prefix and the error's
// text) and the prompt kit: the quiet rebuild after a success, texts taken
// from the prompt or the action, the name order, and the dialog rows made
// from the cloud's records.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/data/team.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui::actions::cloud {

// Whether the call succeeded; when not, `prefix` and the error's text in
// the alert (the valued calls use actions::or_alert).
[[nodiscard]] bool succeeded(ModalState& modal, Result<void> result, std::string_view prefix);

// Runs an opening handler as the follow-up of a success: what it would say
// of its own failure is not shown, the success text stays.
template <class Rebuild>
void rebuild_quietly(ModalState& modal, Rebuild rebuild) {
  auto alert = modal.alert_message;
  rebuild();
  Feedback::restore_alert(modal, std::move(alert));
}

// A name or address typed into a prompt: the open prompt's text (taken)
// when there is one, else what the action carries.
[[nodiscard]] prompt_kit::Typed take_typed(ModalState& modal, const std::string& carried);

// Refuses a typed text: `message` in the alert and the prompt `title`
// open again with the text as typed, Enter sending `submit`.
void refuse_typed(ModalState& modal, std::string message, std::string_view title, const prompt_kit::Typed& text,
                  TuiAction submit);

// The key names sort by: the full Unicode lower-casing (the name itself
// should that fail).
[[nodiscard]] std::string name_key(std::string_view name);

// Ascending by the names' keys compared byte-wise; equal keys keep their
// order.
template <class Row, class Name>
void sort_by_name(std::vector<Row>& rows, Name name) {
  std::vector<std::pair<std::string, Row>> keyed;
  keyed.reserve(rows.size());
  for (Row& row : rows) keyed.emplace_back(name_key(name(row)), std::move(row));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  rows.clear();
  for (auto& [key, row] : keyed) rows.push_back(std::move(row));
}

// A new list's selection: its first row, nothing when it has none.
[[nodiscard]] ListState first_row(std::size_t rows);

// "Owner", "Admin", "Member".
[[nodiscard]] std::string_view role_title(TeamRole role) noexcept;

// The dialogs' rows of the cloud's records.
[[nodiscard]] TeamEntry team_entry(const TeamData& team);
[[nodiscard]] std::vector<TeamEntry> team_entries(const std::vector<TeamData>& teams);
[[nodiscard]] std::vector<InvitationEntry> invitation_entries(const std::vector<mw::TeamInvitation>& invitations);
[[nodiscard]] std::vector<WorkspaceEntry> workspace_entries(std::vector<SharedWorkspaceData> workspaces);
[[nodiscard]] std::vector<NoteEntry> note_entries(const std::vector<Note>& notes);

// Closes the dialogs a newly opened team or sharing dialog stands without.
void close_sharing_dialogs(TeamState& teams);

}  // namespace mw::tui::actions::cloud
