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
// the bound has none.
// fuzz seeds: tests/fixtures/json

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"

#include "core/data/json/json.hpp"
#include "desktop/models/line_pieces.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/conflict_records.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/version_records.hpp"
#include "desktop/views/windows/history/diff_parse.hpp"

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

}  // namespace

MW_FUZZ_TARGET(desktop_records) {
  if (size == 0) return 0;
  const std::string_view text = mw::fuzz::as_text(data + 1, size - 1);
  const mw::fuzz::FixedClock clock;
  switch (data[0] % 7) {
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
    default:
      check_pieces(text);
      break;
  }
  return 0;
}
