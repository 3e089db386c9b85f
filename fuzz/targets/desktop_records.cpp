// The desktop's readers of outside text that need no Qt, the first byte
// choosing which: the rows of the cloud's notes, folders, versions and
// conflicts read as a reply's array and made into the views' models, a
// time as the cloud writes one, the lines of a diff text, and where the
// raw view cuts a long line into pieces. A row that reads writes back to a
// text that reads as the same row, and its model carries its ids and
// names; a time that reads is written to a text that reads as the same
// time; a diff's lines are the text's lines, each of the kind its first
// character says; a line's pieces start inside it, in order, never inside
// a surrogate pair or after a carriage return, and a line no longer than
// the bound has none. Then the rows the pings, the realtime feeds and the
// team service read: a row that reads writes back to one that reads the
// same, and converts keeping its ids; a reply of notifications keeps
// exactly the rows that read on their own. Last the workspace service's
// replies: its workspace rows as a list and as the one object a create or
// a single read answers, and the link and changed-key rows of its writes,
// each reading back as the same rows, one per element of the reply.
// fuzz seeds: tests/fixtures/json

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"

#include "core/data/json/json.hpp"
#include "desktop/models/line_pieces.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/conflict_records.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/version_records.hpp"
#include "desktop/services/ping/ping_records.hpp"
#include "desktop/services/realtime/realtime_records.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"
#include "desktop/views/windows/history/diff_parse.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mw;

// A reply's rows, each written back and read again, then converted.
template <class Record, class Convert>
void check_rows(std::string_view text, Convert convert) {
  const auto rows = json::read<std::vector<Record>>(text);
  if (!rows) return;
  const std::string written = json::to_string(*rows);
  const auto again = json::read<std::vector<Record>>(written);
  MW_FUZZ_CHECK(again.has_value() && json::to_string(*again) == written);
  for (const Record& row : *rows) convert(row);
}

void check_time(std::string_view text) {
  const auto time = services::date_formatting::parse(text);
  if (!time) return;
  const std::string written = services::date_formatting::format(*time);
  const auto again = services::date_formatting::parse(written);
  MW_FUZZ_CHECK(again.has_value() && *again == *time);
}

void check_diff(std::string_view text) {
  const std::vector<views::history::DiffLine> lines = views::history::parse_diff_lines(text);
  std::size_t start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t feed = text.find('\n', start);
    MW_FUZZ_CHECK((feed == std::string_view::npos) == (i + 1 == lines.size()));
    const std::string_view line = text.substr(start, feed == std::string_view::npos ? text.size() - start : feed - start);
    const char first = line.empty() ? '\0' : line.front();
    const auto type = first == '+'   ? views::history::DiffLineType::addition
                      : first == '-' ? views::history::DiffLineType::deletion
                                     : views::history::DiffLineType::unchanged;
    MW_FUZZ_CHECK(lines[i].type == type);
    MW_FUZZ_CHECK(lines[i].content == (first == '+' || first == '-' || first == ' ' ? line.substr(1) : line));
    start = feed + 1;
  }
}

void check_pieces(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t longer_than = static_cast<unsigned char>(bytes.front());
  std::u16string line;
  for (std::size_t i = 1; i + 1 < bytes.size(); i += 2) {
    line.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  const std::vector<std::size_t> starts = models::line_pieces::piece_starts(line, longer_than);
  if (line.size() <= longer_than) MW_FUZZ_CHECK(starts.empty());
  std::size_t before = 0;
  for (const std::size_t at : starts) {
    MW_FUZZ_CHECK(at > before && at < line.size());
    MW_FUZZ_CHECK(!(line[at - 1] >= 0xD800 && line[at - 1] <= 0xDBFF && line[at] >= 0xDC00 && line[at] <= 0xDFFF));
    MW_FUZZ_CHECK(line[at - 1] != u'\r');
    before = at;
  }
}

void check_notifications(std::string_view text, const platform::Clock& clock) {
  spdlog::set_level(spdlog::level::off);  // a line per row left out would be most of the work
  const auto notifications = services::ping::notifications_of(text, clock);
  const auto rows = nlohmann::json::parse(text, nullptr, false);
  MW_FUZZ_CHECK(notifications.has_value() == rows.is_array());
  if (!notifications) return;
  std::size_t kept = 0;
  for (const nlohmann::json& row : rows) {
    const auto one = services::ping::notification_of(row, clock);
    if (!one) continue;
    MW_FUZZ_CHECK(kept < notifications->size() && (*notifications)[kept].id == one->id &&
                  (*notifications)[kept].user_id == one->user_id);
    ++kept;
  }
  MW_FUZZ_CHECK(kept == notifications->size());
}

// A feed's row read as `Record`, written back and read again the same;
// what reads is converted.
template <class Record, class Convert>
void check_feed_row(const nlohmann::json& row, Convert convert) {
  auto record = services::realtime::read_row<Record>(row);
  if (!record) return;
  const std::string written = json::to_string(*record);
  const auto again = services::realtime::read_row<Record>(nlohmann::json::parse(written, nullptr, false));
  MW_FUZZ_CHECK(again.has_value() && json::to_string(*again) == written);
  convert(std::move(*record));
}

void check_feed_rows(std::string_view text, const platform::Clock& clock) {
  namespace realtime = services::realtime;
  const auto row = nlohmann::json::parse(text, nullptr, false);
  if (row.is_discarded()) return;
  if (const auto change = realtime::note_row_change(row, clock)) {
    const auto record = realtime::read_row<realtime::NoteRealtimeRecord>(row);
    MW_FUZZ_CHECK(record.has_value() && change->note.id == record->id);
  }
  check_feed_row<realtime::DirectoryRealtimeRecord>(row, [&](auto record) {
    const std::string id = record.id;
    MW_FUZZ_CHECK(services::notes::to_directory(std::move(record), clock).id == id);
  });
  check_feed_row<realtime::TeamMembershipRealtimeRecord>(row, [&](auto record) {
    const std::string team = record.team_id;
    const std::string user = record.user_id;
    const auto change = realtime::to_membership_change(std::move(record), clock);
    MW_FUZZ_CHECK(change.team_id == team && change.user_id == user);
  });
  check_feed_row<realtime::LabelRealtimeRecord>(row, [&](auto record) {
    const std::string id = record.id;
    MW_FUZZ_CHECK(realtime::to_tag(record).id == id && realtime::to_workspace(std::move(record)).id == id);
  });
  check_feed_row<realtime::SharedWorkspaceRealtimeRecord>(row, [&](auto record) {
    const std::string id = record.id;
    MW_FUZZ_CHECK(realtime::to_shared_workspace(std::move(record), clock).id == id);
  });
  check_feed_row<realtime::TeamRealtimeRecord>(row, [&](auto record) {
    const std::string id = record.id;
    MW_FUZZ_CHECK(realtime::to_team(std::move(record), clock).id == id);
  });
  check_feed_row<realtime::TeamInvitationRealtimeRecord>(row, [&](auto record) {
    const std::string id = record.id;
    const auto invitation = realtime::to_team_invitation(std::move(record), clock);
    MW_FUZZ_CHECK(!invitation || invitation->id == id);
  });
  check_feed_row<realtime::NoteTagRealtimeRecord>(row, [&](auto record) {
    const std::string note = record.note_id;
    MW_FUZZ_CHECK(realtime::to_change(std::move(record)).note_id == note);
  });
  check_feed_row<realtime::NoteWorkspaceRealtimeRecord>(row, [&](auto record) {
    const std::string note = record.note_id;
    MW_FUZZ_CHECK(realtime::to_change(std::move(record)).note_id == note);
  });
  check_feed_row<realtime::SharedWorkspaceNoteRealtimeRecord>(row, [&](auto record) {
    const std::string note = record.note_id;
    MW_FUZZ_CHECK(realtime::to_change(std::move(record)).note_id == note);
  });
}

void check_team_rows(std::string_view text, const platform::Clock& clock) {
  namespace teams = services::teams;
  check_rows<teams::TeamRecord>(
      text, [&](const teams::TeamRecord& row) { MW_FUZZ_CHECK(teams::to_team(row, clock).id == row.id); });
  check_rows<teams::TeamMemberRecord>(text, [&](const teams::TeamMemberRecord& row) {
    const models::TeamMember member = teams::to_team_member(row, clock);
    MW_FUZZ_CHECK(member.team_id == row.team_id && member.user_id == row.user_id);
  });
  check_rows<teams::InvitationRecord>(text, [&](const teams::InvitationRecord& row) {
    const models::TeamInvitation invitation = teams::to_team_invitation(row, clock);
    MW_FUZZ_CHECK(invitation.id == row.id && invitation.team_id == row.team_id);
  });
  check_rows<teams::SharedWorkspaceRecord>(text, [&](const teams::SharedWorkspaceRecord& row) {
    const models::SharedWorkspace workspace = teams::to_shared_workspace(row, clock);
    MW_FUZZ_CHECK(workspace.id == row.id && workspace.team_id == row.team_id);
  });
}

// A reply's rows read as `Record`, reading back as the same rows, one for
// each element of the reply.
template <class Record>
void check_reply(std::string_view text) {
  const auto rows = json::read<std::vector<Record>>(text);
  if (!rows) return;
  const std::string written = json::to_string(*rows);
  const auto again = json::read<std::vector<Record>>(written);
  MW_FUZZ_CHECK(again.has_value() && json::to_string(*again) == written);
  const auto elements = nlohmann::json::parse(text, nullptr, false);
  MW_FUZZ_CHECK(elements.is_discarded() || (elements.is_array() && elements.size() == rows->size()));
}

void check_workspace_rows(std::string_view text) {
  namespace workspaces = services::workspaces;
  check_reply<workspaces::WorkspaceRecord>(text);
  check_reply<workspaces::WorkspaceIdRecord>(text);
  check_reply<workspaces::NoteIdRecord>(text);
  check_reply<workspaces::NoteWorkspaceRecord>(text);
  check_reply<workspaces::ChangedIdRecord>(text);
  if (const auto row = json::read<workspaces::WorkspaceRecord>(text)) {
    const auto again = json::read<workspaces::WorkspaceRecord>(json::to_string(*row));
    MW_FUZZ_CHECK(again.has_value() && *again == *row);
  }
}

}  // namespace

MW_FUZZ_TARGET(desktop_records) {
  if (size == 0) return 0;
  const std::string_view text = mw::fuzz::as_text(data + 1, size - 1);
  const mw::fuzz::FixedClock clock;
  switch (data[0] % 11) {
    case 0:
      check_rows<services::notes::NoteRecord>(text, [&](const services::notes::NoteRecord& row) {
        const models::Note note = services::notes::to_note(row, clock);
        MW_FUZZ_CHECK(note.id == row.id && note.name == row.name);
      });
      break;
    case 1:
      check_rows<services::notes::DirectoryRecord>(text, [&](const services::notes::DirectoryRecord& row) {
        const models::Directory directory = services::notes::to_directory(row, clock);
        MW_FUZZ_CHECK(directory.id == row.id && directory.name == row.name);
      });
      break;
    case 2:
      check_rows<services::versions::VersionRecord>(text, [&](const services::versions::VersionRecord& row) {
        const models::NoteVersion version = services::versions::to_version(row, clock);
        MW_FUZZ_CHECK(version.id == row.id);
      });
      break;
    case 3:
      check_rows<services::notes::ConflictRecord>(text, [&](const services::notes::ConflictRecord& row) {
        const models::ConflictInfo info = services::notes::to_conflict_info(row, clock);
        MW_FUZZ_CHECK(info.id == row.id && info.note_id == row.note_id);
      });
      break;
    case 4:
      check_time(text);
      break;
    case 5:
      check_diff(text);
      break;
    case 6:
      check_pieces(text);
      break;
    case 7:
      check_notifications(text, clock);
      break;
    case 8:
      check_feed_rows(text, clock);
      break;
    case 9:
      check_team_rows(text, clock);
      break;
    default:
      check_workspace_rows(text);
      break;
  }
  return 0;
}
