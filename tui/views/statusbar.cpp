/*
 * Puts the bar together afresh on each call from the state passed in, keeping nothing between
 * calls. The left text comes from the notebook: the tree's mode if the tree is active, otherwise
 * the selected note with its insert or normal mode and the keys pending there. The indicators are
 * built as segments that carry their own width, because the row can be split only once those
 * widths are known. Areas and segments are then matched by position.
 */
#include "tui/views/statusbar.hpp"

#include <chrono>
#include <vector>

#include "tui/toolkit/layout.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::statusbar {
namespace {

using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

// A count is written only when it says more than once.
std::string count(std::uint64_t n) { return n > 1 ? std::to_string(n) : std::string(); }

// Reads the selection in two ways. The two selected modes need a name, so a failed lookup is
// handed back as the error; move and reorder read the pointers instead and fall back to a plain
// wording when both are null.
Result<std::string> tree_text(const store::NotebookState& notebook, const store::NoteTreeState& tree) {
  const Note* note = notebook.selected.note();
  const Directory* directory = notebook.selected.directory();
  using M = store::NoteTreeState::Mode;
  // A note takes precedence over a directory. With a note 'Plan', "move" gives "Note move mode:
  // 'Plan'"; with neither, the fallback is returned whole.
  const auto named = [&](std::string_view what, std::string_view fallback) {
    if (note != nullptr) return "Note " + std::string(what) + " mode: '" + note->name + "'";
    if (directory != nullptr) return "Directory " + std::string(what) + " mode: '" + directory->name + "'";
    return std::string(fallback);
  };
  switch (tree.mode) {
    case M::NoteSelected: {
      Result<Note> selected = notebook.get_selected_note();
      if (!selected) return std::unexpected(std::move(selected).error());
      return "Note '" + selected->name + "' selected";
    }
    case M::NoteMoreActions:
      return std::string("Note actions dialog");
    case M::DirectorySelected: {
      Result<Directory> selected = notebook.get_selected_directory();
      if (!selected) return std::unexpected(std::move(selected).error());
      return "Directory '" + selected->name + "' selected";
    }
    case M::DirectoryMoreActions:
      return std::string("Directory actions dialog");
    case M::Numbering:
      return "Steps: '" + std::to_string(tree.count) + "' selected";
    case M::GatewayMode:
      return std::string("Gateway mode");
    case M::MoveMode:
      return named("move", "Move mode");
    case M::ReorderMode:
      return named("reorder", "Reorder mode");
  }
  return std::string();
}

// Returns a suffix for "normal mode", so each non-empty text brings its own leading blank or
// comma. Counts of 0 and 1 vanish: Delete2 with 3 and 2 reads " - delete '3d2'", with 1 and 2 it
// reads " - delete 'd2'".
std::string normal_text(const store::NormalModeState& normal) {
  using M = store::NormalModeState::Mode;
  const std::string c1 = count(normal.count);
  const std::string c2 = count(normal.second_count);
  switch (normal.mode) {
    case M::Idle:
      return "";
    case M::Numbering:
      // Written directly, not through count(), so a typed 1 still shows.
      return ", steps: '" + std::to_string(normal.count) + "'";
    case M::Gateway:
      return " - gateway";
    case M::Yank:
      return " - yank '" + c1 + "y'";
    case M::Yank2:
      return " - yank '" + c1 + "y" + c2 + "'";
    case M::Delete:
      return " - delete '" + c1 + "d'";
    case M::Delete2:
      return " - delete '" + c1 + "d" + c2 + "'";
    case M::DeleteInside:
      return " - delete inside " + c1 + "di";
    case M::Change:
      return " - change '" + c1 + "c'";
    case M::Change2:
      return " - change '" + c1 + "c" + c2 + "'";
    case M::ChangeInside:
      return " - change inside " + c1 + "ci";
    case M::DeleteGateway:
      return " - delete '" + c1 + "dg'";
  }
  return "";
}

struct Segment {
  Line line;
  std::uint16_t width;
};

Segment segment(Line line) {
  // Display columns: an emoji takes two, and the segment keeps its last blank.
  const auto width = static_cast<std::uint16_t>(line.width());
  // The width was read first because the move leaves `line` without dependable content.
  return {std::move(line), width};
}

Span status_glyph(LinkStatus status) {
  switch (status) {
    case LinkStatus::InProgress:
      return {"⟳", on(Slot::warning, Slot::bg_raised)};
    case LinkStatus::Done:
      return {"✓", on(Slot::success, Slot::bg_raised)};
    case LinkStatus::Failed:
      return {"✗", on(Slot::danger, Slot::bg_raised)};
    case LinkStatus::Idle:
      break;
  }
  return {"", tui::bg(dialog::chrome::color(Slot::bg_raised))};
}

// Segments are pushed in the order they appear from left to right. The account and key map
// segments are always added, so the result has at least two entries.
std::vector<Segment> indicators(const Context& context, std::uint8_t connection, platform::Clock::Time now) {
  std::vector<Segment> out;
  const Style raised = tui::bg(dialog::chrome::color(Slot::bg_raised));
  // A save stamped in the future (the clock went back) still counts as recent.
  if (context.last_saved_at && now - *context.last_saved_at < std::chrono::seconds(2)) {
    out.push_back(segment(Line(" Saved! ", on(Slot::fg_on_accent, Slot::success))));
  }
  if (const auto& filter = context.notebook.tree_filter) {
    const Style style = on(Slot::fg_on_accent, Slot::accent);
    const bool workspace = filter->kind == TreeFilter::Kind::Workspace;
    out.push_back(segment(Line({Span(" ", style), Span(workspace ? "W:" : "T:", style), Span(" ", style),
                                Span(text::truncate_with_ellipsis(filter->name, 12), style), Span(" ", style)})));
  }
  if (context.encryption_key) out.push_back(segment(Line("🔓 ", on(Slot::success, Slot::bg_raised))));
  if (connection >= 1 && connection <= 3) {
    static constexpr std::pair<std::string_view, Slot> kGlyphs[] = {
        {"●", Slot::success}, {"✕", Slot::danger}, {"↻", Slot::warning}};
    // The range test above keeps this index within the three glyphs: 1 is the filled dot, 3 the
    // turning arrow, and 0 or a value above 3 adds no segment.
    const auto& [glyph, slot] = kGlyphs[connection - 1];
    out.push_back(segment(Line({Span(" ", raised), Span(glyph, on(slot, Slot::bg_raised)), Span(" ", raised)})));
  }
  if (context.cloud_status != LinkStatus::Idle) {
    out.push_back(segment(Line({Span(" Cloud ", on(Slot::text_tertiary, Slot::bg_raised)),
                                status_glyph(context.cloud_status), Span(" ", raised)})));
  }
  if (context.github_status != LinkStatus::Idle) {
    out.push_back(segment(Line({Span(" GitHub ", on(Slot::text_tertiary, Slot::bg_raised)),
                                status_glyph(context.github_status), Span(" ", raised)})));
  }
  if (!context.pending_pings.empty()) {
    // Pending pings hide the queued answers. They are shown even when the shortcut is unavailable,
    // just without the key: after the bell, two pings read "[p] Pings (2)" or "Pings (2)".
    const Style style = on(Slot::fg_on_accent, Slot::warning);
    const std::string pings = "Pings (" + std::to_string(context.pending_pings.size()) + ") ";
    out.push_back(
        segment(Line({Span(" 🔔 ", style), Span(context.ping_shortcut_available() ? "[p] " + pings : pings, style)})));
  } else if (!context.queued_responses.empty() && context.ping_shortcut_available()) {
    // Only answers written in advance: the same key reaches them.
    out.push_back(segment(Line(" [p] Queued answers (" + std::to_string(context.queued_responses.size()) + ") ",
                               on(Slot::fg_primary, Slot::bg_raised))));
  }
  // Starts as the key hint or empty and is only added to, so the blank before the label or address
  // is there either way: "[^a] Log in " or " Log in ".
  std::string account = context.account_shortcut_available() ? "[^a]" : "";
  if (!context.auth_state.user) {
    out.push_back(segment(Line(account + " Log in ", on(Slot::fg_primary, Slot::text_tertiary))));
  } else {
    const std::string& email = context.auth_state.user->email;
    // A long address is shortened, not replaced: it still says who is in.
    account += " " + text::truncate_with_ellipsis(email, 15) + " ";
    out.push_back(segment(Line(account, on(Slot::fg_on_accent, Slot::success))));
  }
  const bool insert = context.notebook.mode.kind == NotebookModeKind::EditorInsert;
  // In discovery's search fields "?" is typed: the keys are one Tab away.
  const bool discovery_field = context.screen == Screen::Discovery &&
                               (context.discovery.focus == DiscoveryFocus::PathInput ||
                                context.discovery.focus == DiscoveryFocus::FilterInput);
  const char* keymap = insert            ? " [Ctrl+h] Show keymap "
                       : discovery_field ? " [Tab] Results  [?] Show keymap "
                                         : " [?] Show keymap ";
  out.push_back(segment(Line(keymap, on(Slot::fg_on_badge, Slot::badge))));
  return out;
}

}  // namespace

Result<std::string> mode_text(const store::NotebookState* notebook) {
  if (notebook == nullptr) return std::string(kTagline);
  if (const auto* tree = notebook->inner.note_tree()) return tree_text(*notebook, *tree);
  Result<Note> note = notebook->get_selected_note();
  if (!note) return std::unexpected(std::move(note).error());
  const std::string prefix = "Note '" + note->name + "'";
  if (notebook->inner.is_insert_mode()) return prefix + " insert mode";
  // With the tree and insert mode ruled out, this relies on the state being normal mode and
  // dereferences it directly. A pending delete after a count of 3 gives "Note 'Plan' normal mode -
  // delete '3d'".
  return prefix + " normal mode" + normal_text(*notebook->inner.normal_mode());
}

void draw(Frame& frame, Rect area, const store::NotebookState* notebook, const Context& context,
          std::uint8_t connection, platform::Clock::Time now) {
  // A state the text cannot be made of is shown as what went wrong.
  const auto mode = mode_text(notebook);
  const std::string left = " " + (mode ? *mode : mode.error().display());
  std::vector<Segment> segments = indicators(context, connection, now);
  // The first constraint asks for the full width for the left text, the others for exact widths,
  // so areas[0] is the text and areas[i + 1] belongs to segments[i]. Both loops must keep this
  // order.
  std::vector<Constraint> constraints{Constraint::percentage(100)};
  for (const Segment& s : segments) constraints.push_back(Constraint::length(s.width));
  const std::vector<Rect> areas = split(area, Direction::Horizontal, constraints);

  Buffer& buffer = frame.buffer();
  if (areas[0].width > 0) {
    const Style mode_style = on(Slot::fg_dim, Slot::bg_raised);
    // Styled over the whole area first, so the background continues past the end of a short text.
    // The text itself then brings an empty style and is held to the area's width.
    buffer.set_style(areas[0], mode_style);
    buffer.set_stringn(areas[0].x, areas[0].y, left, areas[0].width, {});
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Rect a = areas[i + 1];
    // A narrow bar can leave a segment no room; such a segment is skipped.
    if (a.width == 0 || a.height == 0) continue;
    segments[i].line.render(buffer, a.x, a.y, a.width, Alignment::Left);
  }
}

}  // namespace mw::tui::views::statusbar
