/*
 * Each draw function here turns one kind of entry into list rows and shows them in a framed,
 * centred dialog. The tag, workspace and note pickers build their rows and hand them with a title
 * and key hints to draw_picker, which sizes the frame, draws the list and returns its window. The
 * two path pickers reach it through draw_paths, each with a constant table of texts and limits.
 * The colour picker draws its own frame because its height is fixed. Contexts are read through
 * const references, so the window a list ended up with reaches the caller only in the returned
 * ShownLists.
 */
#include "tui/views/dialog/pickers.hpp"

#include <algorithm>
#include <array>

#include "tui/theme/color.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog {
namespace {

using chrome::fg;
using tui::theme::Slot;

// What a picker is drawn from: its frame's look and its rows.
struct Picker {
  // The title and the empty text are views: the text behind them has to live until draw_picker
  // returns.
  std::string_view title;
  Alignment title_alignment = Alignment::Left;
  std::uint16_t width = 0;
  // Upper bound on the frame's height; a list with more rows than fit below it scrolls.
  std::size_t height_cap = 0;
  // Hints stand before rows on purpose. Braced initialisers run in member order, so a caller can
  // ask rows.empty() for the hints and then move the same rows in the next initialiser.
  std::vector<chrome::KeyHint> hints;
  std::vector<ListItem> rows;
  std::string_view empty_text;
};

// Rows plus borders, padding and room for the empty line: n + 5 rows, at
// most the picker's cap.
ShownLists draw_picker(Frame& frame, Rect area, Picker picker, const ListState& state) {
  // With a cap of 15, 4 rows give a height of 9 and 30 rows give 15. The row count has to be read
  // here, before the rows are moved into the list below.
  const std::size_t height = std::min(picker.rows.size() + 5, picker.height_cap);
  const Rect inner = chrome::draw_frame(frame, area,
                                        {.title = picker.title,
                                         .width = picker.width,
                                         .height = static_cast<std::uint16_t>(height),
                                         .hints = chrome::key_hints(picker.hints),
                                         .title_alignment = picker.title_alignment});
  // The window answered by the list is stored together with the state it belongs to, so the caller
  // can tell which list to update.
  ShownLists shown;
  shown.keep(state, chrome::draw_select_list(
                        frame, inner, {.items = std::move(picker.rows), .empty_text = picker.empty_text}, state));
  return shown;
}

// "●" in the colour the text names, the text colour when it names none.
Span dot(std::string_view color_text) {
  // Text that can't be read as a colour still yields a dot, so a badly written colour never
  // removes the marker from its row.
  const auto color = tui::color::hex_to_color(color_text);
  return Span("●", color ? tui::fg(*color) : fg(Slot::fg_primary));
}

// "[x]" or "[ ]", a blank, the colour's dot and a blank when there is one.
std::vector<Span> marked(bool assigned, const std::optional<std::string>& color) {
  // An assigned entry with a colour starts "[x] ● ", one without a colour just "[x] ", so names of
  // uncoloured entries begin two cells further left.
  std::vector<Span> spans{Span(assigned ? "[x]" : "[ ]", fg(Slot::accent)), Span(" ")};
  if (color) {
    spans.push_back(dot(*color));
    spans.emplace_back(" ");
  }
  return spans;
}

// The hints of a picker that creates, edits and deletes its rows.
std::vector<chrome::KeyHint> managing_hints(bool any) {
  // Navigating, editing, deleting and toggling need a row to act on, so an empty list offers only
  // creation and closing.
  if (!any) return {{"n", "New"}, {"Esc", "Close"}};
  return {{"n", "New"}, {"j/k", "Navigate"}, {"e", "Edit"}, {"d", "Delete"}, {"Enter", "Toggle"}, {"Esc", "Close"}};
}

// The two path pickers are one family; they differ in this.
struct PathPicker {
  // The two constants below fill these fields by position, so a reordered or inserted field has to
  // be matched in both.
  std::string_view title;
  std::uint16_t width = 0;
  std::array<std::string_view, 3> labels;  // first row, second row, later rows
  // Length limit for the path alone; the label and its blank come on top of it.
  std::size_t path_limit = 0;
  std::string_view empty_text;
};

// Width and path limit belong together. The longest label with its blank takes 12 characters, so
// with 50 for the path a row asks for 62 of the dialog's 70 columns.
constexpr PathPicker kMirrorPath{"Create Mirror - Select Target", 70, {"[Suggested]", "[Marblewick]", "[Same Dir]"}, 50,
                                 "No suggested paths. Press 'm' for manual entry."};
// Here the longest label with its blank takes 10 characters, which with 43 for the path makes 53
// of 60 columns. The last two labels are equal, so every path after the first is marked the same
// way.
constexpr PathPicker kDownload{"Download Note", 60, {"[Default]", "[Recent]", "[Recent]"}, 43,
                               "No paths available. Press 'm' for manual entry."};

// Manual entry and cancelling are offered with or without paths; the other two hints appear once
// there is a row to select.
ShownLists draw_paths(Frame& frame, Rect area, const PathPicker& family, const std::vector<std::string>& paths,
                      const ListState& state) {
  std::vector<chrome::KeyHint> hints;
  if (!paths.empty()) hints = {{"j/k", "Navigate"}, {"Enter", "Select"}};
  hints.insert(hints.end(), {{"m", "Manual"}, {"Esc", "Cancel"}});
  std::vector<ListItem> rows;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The index stops at 2, the last label: rows 0 and 1 have their own, and rows 2, 3, 4 and so
    // on share the third.
    const std::string_view label = family.labels[std::min<std::size_t>(i, 2)];
    rows.emplace_back(Line({Span(std::string(label) + " ", fg(Slot::accent)),
                            Span(text::truncate_path_for_display(paths[i], family.path_limit), fg(Slot::fg_primary))}));
  }
  return draw_picker(frame, area,
                     {.title = family.title,
                      .title_alignment = Alignment::Center,
                      .width = family.width,
                      .height_cap = 15,
                      .hints = std::move(hints),
                      .rows = std::move(rows),
                      .empty_text = family.empty_text},
                     state);
}

}  // namespace

namespace tag_picker {

// A row reads check box, colour dot, icon, name. Dot and icon are optional and each brings its own
// trailing blank, so leaving one out leaves no gap.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  std::vector<ListItem> rows;
  for (const TagItem& tag : notebook.tag_items) {
    std::vector<Span> spans = marked(tag.assigned, tag.color);
    if (tag.icon) {
      spans.emplace_back(*tag.icon);
      spans.emplace_back(" ");
    }
    spans.emplace_back(text::truncate_with_ellipsis(tag.name, 22), fg(Slot::fg_primary));
    rows.emplace_back(Line(std::move(spans)));
  }
  return draw_picker(frame, area,
                     {.title = "Tags",
                      .width = 40,
                      .height_cap = 15,
                      .hints = managing_hints(!rows.empty()),
                      .rows = std::move(rows),
                      .empty_text = "No tags. Press 'n' to create one."},
                     notebook.tag_picker_state);
}

}  // namespace tag_picker

namespace tag_color_picker {

// The rows come from the fixed table kTagColors and not from the notebook, which supplies only the
// pending tag's name and the list state. No empty text is passed for that reason.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  std::vector<ListItem> rows;
  for (const TagColor& entry : kTagColors) {
    rows.emplace_back(Line({dot(entry.value), Span(" "), Span(std::string(entry.name), fg(Slot::fg_primary))}));
  }
  // The title is built at run time and kept in a local that outlives the draw_frame call reading
  // it.
  const std::string title =
      notebook.pending_tag_name ? "Color for '" + *notebook.pending_tag_name + "'" : std::string("Pick Color");
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title = title,
       .width = 35,
       .height = 13,
       .hints = chrome::key_hints({{"j/k", "Navigate"}, {"Enter", "Select"}, {"s", "Skip"}, {"Esc", "Cancel"}}),
       .title_alignment = Alignment::Left});
  ShownLists shown;
  shown.keep(notebook.color_picker_state,
             chrome::draw_select_list(frame, inner, {.items = std::move(rows)}, notebook.color_picker_state));
  return shown;
}

}  // namespace tag_color_picker

namespace workspace_picker {

// Works like the tag picker but without an icon, and the name may run to 24 instead of 22.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  std::vector<ListItem> rows;
  for (const WorkspaceItem& workspace : notebook.workspace_items) {
    std::vector<Span> spans = marked(workspace.assigned, workspace.color);
    spans.emplace_back(text::truncate_with_ellipsis(workspace.name, 24), fg(Slot::fg_primary));
    rows.emplace_back(Line(std::move(spans)));
  }
  return draw_picker(frame, area,
                     {.title = "Workspaces",
                      .width = 40,
                      .height_cap = 15,
                      .hints = managing_hints(!rows.empty()),
                      .rows = std::move(rows),
                      .empty_text = "No workspaces. Press 'n' to create one."},
                     notebook.workspace_picker_state);
}

}  // namespace workspace_picker

namespace note_picker {

// The alias replaces the name where a note has one, so the row doesn't show the real name in that
// case. The list state comes from the dialog's own context and not from the notebook.
ShownLists draw(Frame& frame, Rect area, const NotePickerDialogContext& dialog) {
  std::vector<ListItem> rows;
  for (const NoteEntry& note : dialog.notes) {
    rows.emplace_back(Line(text::truncate_with_ellipsis(note.alias ? *note.alias : note.name, 46), fg(Slot::fg_primary)));
  }
  std::vector<chrome::KeyHint> hints;
  if (!rows.empty()) hints = {{"j/k", "Navigate"}, {"Enter", "Add"}};
  hints.push_back({"Esc", "Cancel"});
  return draw_picker(frame, area,
                     {.title = "Select Note",
                      .width = 55,
                      .height_cap = 20,
                      .hints = std::move(hints),
                      .rows = std::move(rows),
                      .empty_text = "No notes available."},
                     dialog.list);
}

}  // namespace note_picker

namespace mirror_path {

// Paths and list state must be the matching pair, since the returned window is kept for the state
// passed here.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  return draw_paths(frame, area, kMirrorPath, notebook.mirror_paths, notebook.mirror_path_state);
}

}  // namespace mirror_path

namespace download {

ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  return draw_paths(frame, area, kDownload, notebook.download_paths, notebook.download_state);
}

}  // namespace download

}  // namespace mw::tui::views::dialog
