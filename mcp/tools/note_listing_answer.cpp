#include "mcp/tools/note_listing_answer.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

nlohmann::json note_listing_document(const local::NoteListing& listing) {
  nlohmann::json summaries = nlohmann::json::array();
  for (const local::NoteListing::Entry& entry : listing.notes) {
    const Note& note = entry.note;
    summaries.push_back({
        {"alias", or_null(note.alias)},
        {"directory_id", note.directory_id},
        {"directory_path", listing.directory_paths[entry.directory]},
        {"id", note.id},
        {"is_pinned", note.is_pinned},
        {"name", note.name},
        {"updated_at", note.updated_at},
        {"version", note.version_number},
    });
  }
  return summaries;
}

namespace {

void write_summary(json::PrettyWriter& out, const local::ListedNote& note) {
  out.begin_object();
  out.plain_key("alias");
  if (note.alias) {
    out.string(*note.alias);
  } else {
    out.null();
  }
  out.plain_key("directory_id");
  out.string(note.directory_id);
  out.plain_key("directory_path");
  out.string(note.directory_path);
  out.plain_key("id");
  out.string(note.id);
  out.plain_key("is_pinned");
  out.boolean(note.is_pinned);
  out.plain_key("name");
  out.string(note.name);
  out.plain_key("updated_at");
  out.string(note.updated_at);
  out.plain_key("version");
  out.integer(note.version_number);
  out.end_object();
}

// The start's own path is "/"; any directory below it has a longer one.
ListingCut cut_of(std::string_view directory_path) {
  return directory_path == "/" ? ListingCut::in_start : ListingCut::below_start;
}

// The listing's embedded text written summary by summary. A summary whose
// texts all stand as they are (ids, times, most names) is written in one
// growth of the buffer from its fixed parts; any other through the pretty
// writer, indented as an element of the array.
class SummaryWriter final : public local::ListedNoteSink {
 public:
  // Writes at most `limit` summaries; a note past them only marks the
  // listing cut.
  SummaryWriter(std::string& out, std::size_t limit) : out_(out), left_(limit) { out_.push_back('['); }

  void note(const local::ListedNote& note) override {
    if (left_ == 0) {
      cut_ = cut_of(note.directory_path);
      return;
    }
    --left_;
    if (!write_plain(note)) {
      out_.append(first_ ? std::string_view(R"(\n  )") : std::string_view(R"(,\n  )"));
      json::PrettyWriter pretty(out_, json::PrettyWriter::Form::Embedded, 1);
      write_summary(pretty, note);
      well_formed_ = pretty.well_formed() && well_formed_;
    }
    first_ = false;
  }

  void finish() { out_.append(first_ ? std::string_view("]") : std::string_view(R"(\n])")); }
  [[nodiscard]] bool well_formed() const noexcept { return well_formed_; }
  [[nodiscard]] ListingCut cut() const noexcept { return cut_; }

 private:
  // The parts between the values, as the embedded form writes them.
  static constexpr std::string_view first_lead = R"(\n  {\n    \"alias\": )";
  static constexpr std::string_view next_lead = R"(,\n  {\n    \"alias\": )";
  static constexpr std::string_view directory_id_key = R"(,\n    \"directory_id\": \")";
  static constexpr std::string_view directory_path_key = R"(\",\n    \"directory_path\": \")";
  static constexpr std::string_view id_key = R"(\",\n    \"id\": \")";
  static constexpr std::string_view is_pinned_key = R"(\",\n    \"is_pinned\": )";
  static constexpr std::string_view name_key = R"(,\n    \"name\": \")";
  static constexpr std::string_view updated_at_key = R"(\",\n    \"updated_at\": \")";
  static constexpr std::string_view version_key = R"(\",\n    \"version\": )";
  static constexpr std::string_view end = R"(\n  })";
  static constexpr std::string_view quote = R"(\")";

  bool write_plain(const local::ListedNote& note) {
    if (!json::is_plain_text(note.directory_id) || !json::is_plain_text(note.directory_path) ||
        !json::is_plain_text(note.id) || !json::is_plain_text(note.name) || !json::is_plain_text(note.updated_at) ||
        (note.alias && !json::is_plain_text(*note.alias))) {
      return false;
    }
    char digits[24];
    const auto digits_end = std::to_chars(digits, digits + sizeof digits, note.version_number).ptr;
    const std::string_view version(digits, static_cast<std::size_t>(digits_end - digits));
    const std::string_view lead = first_ ? first_lead : next_lead;
    const std::string_view pinned = note.is_pinned ? std::string_view("true") : std::string_view("false");
    const std::size_t alias_size = note.alias ? quote.size() * 2 + note.alias->size() : 4;
    const std::size_t size = lead.size() + alias_size + directory_id_key.size() + note.directory_id.size() +
                             directory_path_key.size() + note.directory_path.size() + id_key.size() + note.id.size() +
                             is_pinned_key.size() + pinned.size() + name_key.size() + note.name.size() +
                             updated_at_key.size() + note.updated_at.size() + version_key.size() + version.size() +
                             end.size();
    const std::size_t at = out_.size();
    // The new length is given back as computed here: this library hands
    // the operation the grown capacity, not the asked-for size.
    out_.resize_and_overwrite(at + size, [&](char* data, std::size_t) {
      char* to = data + at;
      const auto put = [&](std::string_view part) {
        // An empty text may have no data at all, which memcpy may not take.
        if (part.empty()) return;
        std::memcpy(to, part.data(), part.size());
        to += part.size();
      };
      put(lead);
      if (note.alias) {
        put(quote);
        put(*note.alias);
        put(quote);
      } else {
        put("null");
      }
      put(directory_id_key);
      put(note.directory_id);
      put(directory_path_key);
      put(note.directory_path);
      put(id_key);
      put(note.id);
      put(is_pinned_key);
      put(pinned);
      put(name_key);
      put(note.name);
      put(updated_at_key);
      put(note.updated_at);
      put(version_key);
      put(version);
      put(end);
      return at + size;
    });
    return true;
  }

  std::string& out_;
  std::size_t left_;
  bool first_ = true;
  bool well_formed_ = true;
  ListingCut cut_ = ListingCut::none;
};

}  // namespace

void write_note_listing(json::PrettyWriter& out, const local::NoteListing& listing) {
  out.begin_array();
  for (const local::NoteListing::Entry& entry : listing.notes) {
    const Note& note = entry.note;
    write_summary(out, {.id = note.id,
                        .directory_id = note.directory_id,
                        .name = note.name,
                        .alias = note.alias ? std::optional<std::string_view>(*note.alias) : std::nullopt,
                        .updated_at = note.updated_at,
                        .version_number = note.version_number,
                        .is_pinned = note.is_pinned,
                        .directory_path = listing.directory_paths[entry.directory]});
  }
  out.end_array();
}

Answer note_listing_answer(local::NoteListing listing) {
  // About 340 bytes per summary with its escapes, UUIDs and time stamp.
  const std::size_t size = listing.notes.size() * 360 + 8;
  return written_answer(std::move(listing), write_note_listing, note_listing_document, size);
}

}  // namespace mw::mcp::tools

namespace mw::mcp::tools {

Result<ListedNotesAnswer> listed_notes_answer(local::LocalBackend& backend, std::string_view start_id, bool recursive,
                                              unsigned max_depth, std::size_t limit, ListingMemo* memo) {
  // Where the rows stand, taken before they are read: a change made while
  // they are read leaves the memo behind the notebook, never ahead of it.
  std::optional<local::ChangeStamp> stamp;
  if (memo != nullptr) {
    // A stamp that cannot be read only costs the memo.
    if (auto taken = local::change_stamp(backend)) stamp = *taken;
    if (stamp && memo->held && memo->stamp == *stamp && memo->start_id == start_id && memo->recursive == recursive &&
        memo->max_depth == max_depth && memo->limit == limit) {
      std::string text = answer_buffer();
      text.assign(memo->text);
      return ListedNotesAnswer{Answer::embedded(std::move(text)), memo->cut};
    }
    memo->held = false;
  }
  // One note more than is listed tells whether there were more.
  const std::size_t read_limit = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  std::string text = answer_buffer();
  // A summary takes about 340 bytes; a first share of the buffer saves
  // the smallest steps of its growth.
  if (text.capacity() < 64 * 1024) text.reserve(64 * 1024);
  SummaryWriter summaries(text, limit);
  auto listed = local::each_note_below(backend, start_id, recursive, max_depth, read_limit, summaries);
  if (!listed) return std::unexpected(std::move(listed.error()));
  summaries.finish();
  if (*listed && summaries.well_formed()) {
    if (stamp) {
      memo->stamp = *stamp;
      memo->start_id = start_id;
      memo->recursive = recursive;
      memo->max_depth = max_depth;
      memo->limit = limit;
      memo->text.assign(text);
      memo->cut = summaries.cut();
      memo->held = true;
    }
    return ListedNotesAnswer{Answer::embedded(std::move(text)), summaries.cut()};
  }
  // A row the records refuse, or a text that is not UTF-8: the records say
  // how the listing fails.
  auto listing = local::list_notes_below(backend, start_id, recursive, max_depth, read_limit);
  if (!listing) return std::unexpected(std::move(listing.error()));
  ListingCut cut = ListingCut::none;
  if (listing->notes.size() > limit) {
    cut = cut_of(listing->directory_paths[listing->notes[limit].directory]);
    listing->notes.erase(listing->notes.begin() + static_cast<std::ptrdiff_t>(limit), listing->notes.end());
  }
  return ListedNotesAnswer{note_listing_answer(std::move(*listing)), cut};
}

}  // namespace mw::mcp::tools
