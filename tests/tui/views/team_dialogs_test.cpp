/*
 * Draws the teams, team detail, invitations, share-to-team and shared-workspaces dialogs from
 * hand-built contexts and compares the screens with stored goldens. Small builders make contexts
 * of a given size, and a test then changes the one or two fields its case is about. Where a dialog
 * shows times, the same `now` from the scene's clock goes into both the stamps and the draw call,
 * so the differences stay fixed. Further tests check single rules directly: the time-left wording,
 * which member counts as oneself, the state left after going back a step, and control characters
 * in other users' texts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/data/timestamp.hpp"
#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/invitations.hpp"
#include "tui/views/dialog/share_to_team.hpp"
#include "tui/views/dialog/shared_workspaces.hpp"
#include "tui/views/dialog/team_detail.hpp"
#include "tui/views/dialog/teams.hpp"

namespace mw::tui::views::dialog {
namespace {

using namespace std::chrono_literals;

// The cast brings the clock's time point to the duration of UtcTime before it is formatted.
// Entries hold their times as text, so tests place an expiry or joining date relative to their own
// `now` through this.
std::string stamp(platform::Clock::Time at) { return format_timestamp(std::chrono::time_point_cast<UtcTime::duration>(at)); }

// Ids count from 0 and names from 1: index 0 is "t0", "Team 1", and index 1 is "t1", "Team 2".
// Even indices have a description and odd ones none, so two teams already cover both layouts. The
// default owner differs from the "me" of teams_dialog, so no team is one's own until a test
// changes owner_id.
std::vector<TeamEntry> teams_of(std::size_t n, std::string owner = "someone") {
  std::vector<TeamEntry> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({.team_id = "t" + std::to_string(i),
                   .name = "Team " + std::to_string(i + 1),
                   .description = i % 2 == 0 ? std::optional<std::string>("Builds things") : std::nullopt,
                   .owner_id = owner});
  }
  return out;
}

// Roles cycle through 0, 1 and 2 by index, while the expiry is the same for the whole batch. Tests
// that need different expiries call this once per entry.
std::vector<InvitationEntry> invitations_of(std::size_t n, std::string expires = "2026-01-02T00:00:00Z") {
  std::vector<InvitationEntry> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({.invitation_id = "i" + std::to_string(i),
                   .role = static_cast<std::uint8_t>(i % 3),
                   .invited_by = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b",
                   .expires_at = expires,
                   .from = "the owner of Core"});
  }
  return out;
}

// Entry i belongs to invitation i of invitations_of; the two lists are matched by position only.
std::vector<std::string> names_of(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("Inviting Team " + std::to_string(i + 1));
  return out;
}

TeamsDialogContext teams_dialog(std::size_t teams, std::size_t invitations) {
  TeamsDialogContext d;
  d.teams = teams_of(teams);
  d.invitations = invitations_of(invitations);
  d.invitation_team_names = names_of(invitations);
  // A selection is set only where the list has a row for it, so the empty cases start with nothing
  // selected.
  if (teams > 0) d.teams_list.select(0);
  if (invitations > 0) d.invitations_list.select(0);
  // Invitations take the focus whenever there are some; a case that wants it on the teams has to
  // clear the flag afterwards.
  d.invitations_focused = invitations > 0;
  d.current_user_id = "me";
  return d;
}

// ---- teams -------------------------------------------------------------

TEST(TeamsDialog, Goldens) {
  tui::testing::GoldenScene scene;
  TeamsDialogContext five = teams_dialog(7, 0);
  // Index 6 is the last of seven teams, which makes the list scroll to keep the selection in view.
  five.teams_list.select(6);
  TeamsDialogContext four_invitations = teams_dialog(2, 4);
  four_invitations.invitations_list.select(3);
  TeamsDialogContext unknown = teams_dialog(1, 2);
  // Leaves two invitations with one name, so the second invitation has no name at its position.
  unknown.invitation_team_names.pop_back();
  TeamsDialogContext owned = teams_dialog(2, 0);
  owned.teams[0].owner_id = "me";
  // At 47 characters both names are one over the 46 in the case's name. The first team belongs to
  // "me" and the second does not, so the golden shows the cut with and without the owner marker.
  owned.teams[0].name = std::string(47, 'o');
  owned.teams[1].name = std::string(47, 'n');
  // Copied after the names and the owner are set, so this case differs from the one before only in
  // having no current user.
  TeamsDialogContext no_user = owned;
  no_user.current_user_id.reset();
  TeamsDialogContext wide = teams_dialog(1, 0);
  wide.teams[0].name.clear();
  // The character takes three bytes in UTF-8 and two columns on screen: 44 of them are 132 bytes
  // but 88 columns. A width counted in bytes or in characters would give a different picture.
  for (int i = 0; i < 44; ++i) wide.teams[0].name += "界";
  TeamsDialogContext teams_focused = teams_dialog(2, 1);
  teams_focused.invitations_focused = false;
  struct Case {
    std::string_view name;
    TeamsDialogContext dialog;
  };
  std::vector<Case> cases{
      {"teams_none", teams_dialog(0, 0)},
      {"teams_two", teams_dialog(2, 0)},
      {"teams_seven_scrolled", five},
      {"teams_four_invitations_scrolled", four_invitations},
      {"teams_unknown_team", unknown},
      {"teams_invitations_without_teams", teams_dialog(0, 1)},
      {"teams_owner_marker_cut_at_46", owned},
      {"teams_no_user_no_marker", no_user},
      {"teams_44_wide_characters", wide},
      {"teams_focus_on_teams", teams_focused},
  };
  std::vector<tui::testing::ScreenCase> screens;
  // The lambda refers to the element inside `cases`, so that vector must neither grow nor go away
  // before expect_goldens has drawn the screens.
  for (Case& c : cases) screens.push_back({c.name, 100, 30, [&](Frame& f) { teams::draw(f, c.dialog); }});
  tui::testing::expect_goldens(screens);
}

// ---- team detail -------------------------------------------------------

TeamDetailDialogContext detail(std::size_t members, std::size_t invitations, bool owner, platform::Clock::Time now) {
  TeamDetailDialogContext d;
  d.team_id = "t1";
  d.team_name = "Platform";
  d.owner_id = "owner-id";
  // A viewer who is not the owner gets the id of the member at index 1, so the viewer appears in
  // the list as soon as it has two members.
  d.current_user_id = owner ? "owner-id" : "member-1";
  d.may_manage = owner;
  for (std::size_t i = 0; i < members; ++i) {
    // Index 0 is the owner with role 0; after that roles alternate, 2 for index 1, 1 for index 2,
    // 2 for index 3. Member i joined i + 1 days before `now`, so no two joining dates are equal.
    d.members.push_back({.user_id = i == 0 ? "owner-id" : "member-" + std::to_string(i),
                         .role = static_cast<std::uint8_t>(i == 0 ? 0 : 1 + i % 2),
                         .joined_at = stamp(now - std::chrono::hours(24 * (i + 1)))});
  }
  for (std::size_t i = 0; i < invitations; ++i) {
    d.invitations.push_back({.invitation_id = "i" + std::to_string(i),
                             .email = "guest" + std::to_string(i) + "@example.com",
                             .expires_at = stamp(now + std::chrono::hours(48))});
  }
  if (members > 0) d.members_list.select(0);
  if (invitations > 0) d.invitations_list.select(0);
  return d;
}

TEST(TeamDetailDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  TeamDetailDialogContext admin_selected = detail(3, 0, true, now);
  admin_selected.members_list.select(1);
  TeamDetailDialogContext owner_selected = detail(3, 0, true, now);
  // Gives role 0 to "member-2", whose id is not the team's owner_id. The role and the owner id
  // thus disagree on the selected row, which shows how the dialog treats such a member.
  owner_selected.members[2].role = 0;
  owner_selected.members_list.select(2);
  TeamDetailDialogContext eight = detail(8, 3, true, now);
  eight.members_list.select(7);
  TeamDetailDialogContext focused = detail(3, 3, true, now);
  // detail() has also selected member 0, so both lists hold a selection here and the flag alone
  // tells which one has the focus.
  focused.invitations_focused = true;
  focused.invitations_list.select(1);
  TeamDetailDialogContext long_id = detail(2, 0, false, now);
  // This replaces "member-1", the viewer's own id, so apart from its length the id also leaves no
  // row that matches the current user.
  long_id.members[1].user_id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  TeamDetailDialogContext unparsed = detail(1, 1, true, now);
  // Text that does not parse as a timestamp; the golden fixes what the row shows for it.
  unparsed.invitations[0].expires_at = "next tuesday";
  struct Case {
    std::string_view name;
    TeamDetailDialogContext dialog;
  };
  std::vector<Case> cases{
      {"team_detail_owner_alone", detail(1, 0, true, now)},
      {"team_detail_seen_by_member", detail(3, 2, false, now)},
      {"team_detail_admin_selected", admin_selected},
      {"team_detail_owner_role_selected", owner_selected},
      {"team_detail_eight_members_three_invitations", eight},
      {"team_detail_none", detail(0, 0, true, now)},
      {"team_detail_invitation_focus", focused},
      {"team_detail_36_character_id", long_id},
      {"team_detail_unparsed_expiry", unparsed},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (Case& c : cases) screens.push_back({c.name, 100, 30, [&](Frame& f) { team_detail::draw(f, c.dialog, now); }});
  tui::testing::expect_goldens(screens);
  // The pass's own selection of an invitation is not stored.
  EXPECT_EQ(cases[6].dialog.members_list.selected, 0U);
  // Index 6 is team_detail_invitation_focus, so a case inserted before it would shift these checks
  // to another dialog. They see the effect of drawing because the lambda drew this very object and
  // not a copy.
  EXPECT_EQ(cases[6].dialog.invitations_list.selected, 1U);
}

TEST(TeamDetailDialog, FutureExpiriesStayAsStored) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  TeamDetailDialogContext d = detail(1, 1, true, now);
  // A single frame over a local buffer is enough here, since the test looks for one piece of text
  // and needs no golden.
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  team_detail::draw(frame, d, now);
  // The address and the stored stamp are searched as one string, so the stamp must follow its own
  // invitation and appear character for character. It lies 48 hours ahead of `now`.
  EXPECT_NE(tui::testing::text_layer(frame).find("guest0@example.com • expires " + d.invitations[0].expires_at),
            std::string::npos);
}

TEST(TeamDetailDialog, SelectedIsSelf) {
  TeamDetailDialogContext d;
  d.members = {{.user_id = "a"}, {.user_id = "b"}};
  struct Case {
    std::optional<std::size_t> selected;
    std::optional<std::string> user;
    bool expected;
  };
  // Only the selected row counts: with row 1 selected, "a" is not oneself although it is in the
  // list. No selection, an index past the end (2 of two members) and no user give false, and "A"
  // does not match "a".
  const Case cases[] = {{0, "a", true},  {1, "a", false},           {std::nullopt, "a", false},
                        {2, "a", false}, {0, std::nullopt, false}, {0, "A", false}};
  for (const Case& c : cases) {
    d.members_list.selected = c.selected;
    // 99 and "none" stand for absent values in the failure message only.
    EXPECT_EQ(d.selected_is_self(c.user), c.expected) << c.selected.value_or(99) << " " << c.user.value_or("none");
  }
}

// ---- invitations -------------------------------------------------------

TEST(InvitationsDialog, TimeLeft) {
  const platform::Clock::Time now = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
  // Times are given in the largest whole unit and rounded down: 90 minutes is "1 hour", 49 hours
  // "2 days", 150 seconds "2 minutes". The edges are pinned too, with 59 s below a minute and 60 s
  // at one. Half a second past the expiry still reads "Less than a minute"; from one full second
  // on it is "Expired".
  const struct {
    std::chrono::milliseconds ahead;
    std::string_view expected;
  } cases[] = {
      {90min, "1 hour"},   {30h, "1 day"},        {49h, "2 days"},           {24h, "1 day"},
      {48h, "2 days"},     {2h, "2 hours"},       {59s, "Less than a minute"}, {60s, "1 minute"},
      {150s, "2 minutes"}, {0ms, "Less than a minute"}, {-500ms, "Less than a minute"}, {-1s, "Expired"},
      {-10s, "Expired"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invitations::time_left(stamp(now + c.ahead), now), c.expected) << c.ahead.count() << " ms";
  }
  // Text that is no timestamp comes back unchanged.
  EXPECT_EQ(invitations::time_left("soon", now), "soon");
  // Centuries back lie further than a difference in nanoseconds reaches.
  EXPECT_EQ(invitations::time_left("1700-01-01T00:00:00Z", now), "Expired");
  // Counted from 2026, 1700 is 326 years back and 1600 is 426, while a signed 64-bit count of
  // nanoseconds covers about 292. Two dates are tried because a wrapped difference can come out
  // with either sign.
  EXPECT_EQ(invitations::time_left("1600-01-01T00:00:00Z", now), "Expired");
}

TEST(InvitationsDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  const auto dialog = [](std::vector<InvitationEntry> invitations, std::vector<std::string> names) {
    InvitationsDialogContext d;
    d.invitations = std::move(invitations);
    d.team_names = std::move(names);
    if (!d.invitations.empty()) d.list.select(0);
    return d;
  };
  std::vector<InvitationEntry> mixed;
  // Every entry comes from its own call with a size of 1, so the expiries differ but all of them
  // have the id "i0".
  for (const std::chrono::seconds ahead : {std::chrono::seconds(90min), std::chrono::seconds(30h), std::chrono::seconds(49h), 59s, -10s}) mixed.push_back(invitations_of(1, stamp(now + ahead))[0]);
  // The sixth entry keeps the builder's fixed expiry and has neither an inviter nor a "from" text,
  // the row with the least to show.
  mixed.push_back(invitations_of(1)[0]);
  mixed.back().invited_by.reset();
  mixed.back().from.clear();
  // Three names for six invitations: rows 3 to 5 have no team name, and the first name is 40
  // characters long.
  InvitationsDialogContext six = dialog(mixed, {std::string(40, 'T'), "Core", "Docs"});
  six.list.select(5);
  std::vector<std::pair<std::string_view, InvitationsDialogContext>> cases{
      {"invitations_none", dialog({}, {})},
      {"invitations_one", dialog(invitations_of(1, stamp(now + 90min)), {"Core"})},
      {"invitations_six_scrolled", six},
      {"invitations_first_of_six", dialog(mixed, {std::string(40, 'T'), "Core", "Docs"})},
  };
  std::vector<tui::testing::ScreenCase> screens;
  // As `d` is bound by reference, the lambda draws the context stored in `cases`, which has to
  // outlive the call below.
  for (auto& [name, d] : cases) screens.push_back({name, 100, 30, [&](Frame& f) { invitations::draw(f, d, now); }});
  tui::testing::expect_goldens(screens);
}

// "From:" names who invited as the handler found them, never by the
// user id, nor by the invited address (the user's own).
TEST(InvitationsDialog, FromShowsTheInvitingUser) {
  tui::testing::GoldenScene scene;
  InvitationsDialogContext d;
  d.invitations = invitations_of(2);
  d.invitations[0].invited_by = "inviter-7";
  d.invitations[0].from = "a member of Core";
  // An empty "from" has to read as "Unknown", although this entry still has an inviter's id.
  d.invitations[1].from.clear();
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  invitations::draw(frame, d, scene.clock().wall_now());
  const std::string screen = tui::testing::text_layer(frame);
  EXPECT_NE(screen.find("From: a member of Core"), std::string::npos);
  EXPECT_NE(screen.find("From: Unknown"), std::string::npos);
  // The id may not appear anywhere on the screen, not only on the "From:" line.
  EXPECT_EQ(screen.find("inviter-7"), std::string::npos);
  // team_names was left empty, so neither invitation has a name at its position.
  EXPECT_NE(screen.find("Invitation to: Unknown Team"), std::string::npos);
}

// ---- share to team and shared workspaces --------------------------------

std::vector<WorkspaceEntry> workspaces_of(std::size_t n) {
  // Numbered as the teams are: id "w1" goes with "Space 2".
  std::vector<WorkspaceEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({.id = "w" + std::to_string(i), .name = "Space " + std::to_string(i + 1)});
  return out;
}

TEST(ShareToTeamDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto dialog = [](std::size_t teams) {
    ShareToTeamDialogContext d;
    d.note_id = "n1";
    d.note_name = "Release checklist";
    d.teams = teams_of(teams);
    if (teams > 0) d.teams_list.select(0);
    return d;
  };
  ShareToTeamDialogContext twelve = dialog(12);
  twelve.teams_list.select(11);
  ShareToTeamDialogContext long_note = dialog(2);
  long_note.note_name = std::string(30, 'n');
  ShareToTeamDialogContext workspaces = dialog(3);
  workspaces.teams_list.select(2);
  workspaces.workspace_step = true;
  // Index 2, "t2" and "Team 3" are the same team in teams_of, so the list selection and the
  // remembered team agree.
  workspaces.selected_team_id = "t2";
  workspaces.selected_team_name = "Team 3";
  workspaces.workspaces = workspaces_of(3);
  workspaces.workspaces_list.select(1);
  // Workspaces and selection are cleared together, so that the selection does not point into an
  // empty list.
  ShareToTeamDialogContext none = workspaces;
  none.workspaces.clear();
  none.workspaces_list.select(std::nullopt);
  ShareToTeamDialogContext unnamed = workspaces;
  unnamed.selected_team_name.reset();
  ShareToTeamDialogContext back = workspaces;
  back.back_to_team_step();
  EXPECT_FALSE(back.workspace_step);
  EXPECT_TRUE(back.workspaces.empty());
  EXPECT_EQ(back.selected_team_id, std::nullopt);
  EXPECT_EQ(back.selected_team_name, std::nullopt);
  // Compared with a fresh ListState as a whole, so more than the selected index has to be reset.
  EXPECT_EQ(back.workspaces_list, ListState{});
  EXPECT_EQ(back.teams_list.selected, 2U) << "the team chosen before stays selected";
  std::vector<std::pair<std::string_view, ShareToTeamDialogContext>> cases{
      {"share_no_teams", dialog(0)},
      {"share_twelve_teams", twelve},
      {"share_note_name_30", long_note},
      {"share_workspace_step", workspaces},
      {"share_no_workspaces", none},
      {"share_team_name_absent", unnamed},
      {"share_back_to_team_step", back},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (auto& [name, d] : cases) screens.push_back({name, 100, 30, [&](Frame& f) { share_to_team::draw(f, d); }});
  tui::testing::expect_goldens(screens);
}

TEST(SharedWorkspacesDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto dialog = [](std::vector<WorkspaceEntry> workspaces) {
    SharedWorkspacesDialogContext d;
    d.team_id = "t1";
    d.team_name = "Platform";
    d.workspaces = std::move(workspaces);
    if (!d.workspaces.empty()) d.workspaces_list.select(0);
    return d;
  };
  SharedWorkspacesDialogContext three = dialog(workspaces_of(3));
  three.workspaces_list.select(2);
  std::vector<WorkspaceEntry> coloured = workspaces_of(4);
  // Covers a six-digit colour, a three-digit one, a word and no colour at all, and icons both with
  // a colour and without one.
  coloured[0].color = "#10B981";
  coloured[0].icon = "🚀";
  coloured[0].description = "Launch plans";
  coloured[1].color = "#abc";
  coloured[2].color = "teal";
  coloured[3].icon = "📁";
  SharedWorkspacesDialogContext notes = dialog(workspaces_of(2));
  notes.workspaces_list.select(1);
  notes.detail = true;
  // "w1" and "Space 2" belong to index 1, the row selected above.
  notes.selected_workspace_id = "w1";
  notes.selected_workspace_name = "Space 2";
  for (int i = 0; i < 12; ++i) {
    // Notes 0, 3, 6 and 9 have an alias and the others only a file name. The note selected below,
    // 11, is one without.
    notes.notes.push_back({.id = "n" + std::to_string(i), .name = "note-" + std::to_string(i) + ".md",
                           .alias = i % 3 == 0 ? std::optional<std::string>("Alias " + std::to_string(i)) : std::nullopt});
  }
  notes.notes_list.select(11);
  SharedWorkspacesDialogContext no_notes = notes;
  no_notes.notes.clear();
  no_notes.notes_list.select(std::nullopt);
  no_notes.selected_workspace_name.reset();
  SharedWorkspacesDialogContext back = notes;
  back.back_to_workspace_list();
  EXPECT_FALSE(back.detail);
  EXPECT_TRUE(back.notes.empty());
  EXPECT_EQ(back.selected_workspace_id, std::nullopt);
  EXPECT_EQ(back.notes_list, ListState{});
  // The workspace chosen before stays selected, while everything about its notes is dropped.
  EXPECT_EQ(back.workspaces_list.selected, 1U);
  std::vector<std::pair<std::string_view, SharedWorkspacesDialogContext>> cases{
      {"shared_workspaces_none", dialog({})},
      {"shared_workspaces_three_height_9", three},
      {"shared_workspaces_colours_and_icons", dialog(coloured)},
      {"shared_workspaces_twelve_notes_aliases", notes},
      {"shared_workspaces_no_notes", no_notes},
      {"shared_workspaces_back_to_list", back},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (auto& [name, d] : cases) screens.push_back({name, 100, 30, [&](Frame& f) { shared_workspaces::draw(f, d); }});
  tui::testing::expect_goldens(screens);
}

// Names and addresses from other users reach the screen as inert cells.
TEST(TeamDialogs, OtherUsersTextsDrawInert) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  // Two terminal sequences between plain letters: an OSC 52 clipboard write ended by BEL, and the
  // CSI code that erases the screen. The hex escape before "y" ends there because "y" is no hex
  // digit.
  const std::string hostile = "x\x1b]52;c;aGk=\x07y\x1b[2J";
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  // The three dialogs draw into this one frame in turn, and the buffer is checked once after the
  // last of them.
  Frame frame(buffer);
  TeamsDialogContext t = teams_dialog(1, 1);
  t.teams[0].name = hostile;
  t.teams[0].description = hostile;
  t.invitation_team_names = {hostile};
  teams::draw(frame, t);
  TeamDetailDialogContext d = detail(2, 1, true, now);
  d.team_name = hostile;
  d.members[1].user_id = hostile;
  d.invitations[0].email = hostile;
  team_detail::draw(frame, d, now);
  SharedWorkspacesDialogContext w;
  w.workspaces = workspaces_of(1);
  w.workspaces[0].name = hostile;
  w.workspaces[0].icon = hostile;
  shared_workspaces::draw(frame, w);
  tui::testing::expect_inert(buffer);
}

}  // namespace
}  // namespace mw::tui::views::dialog
