// The file discovery screen's state and keys.

#include "tui/context/key_helpers.hpp"
#include "tui/context/screens.hpp"
#include "tui/util/path_utils.hpp"
#include "tui/util/text.hpp"

#include <algorithm>

namespace mw::tui {

// Without a home directory the search path stays as a new context has it.
DiscoveryContext DiscoveryContext::starting_in(const std::optional<std::filesystem::path>& home) {
  DiscoveryContext context;
  if (home) context.set_search_path(path_utils::expand_user_home_path("~", home));
  return context;
}

// The cursor is counted by `text::char_count`, not in bytes, and is put at the end of the text.
// The count reads `search_path` because `path` has been moved from by then.
void DiscoveryContext::set_search_path(std::string path) {
  search_path = std::move(path);
  path_cursor = text::char_count(search_path);
}

// Starts the screen over for a new source but keeps the typed search path. Everything the last
// search left goes together: ticks, selection and mirror status all refer to files in `results`.
void DiscoveryContext::reset_with_source(DiscoverySource from) {
  path_cursor = text::char_count(search_path);
  // What is typed first is the search; a letter typed later is too.
  focus = DiscoveryFocus::FilterInput;
  source = from;
  filter_text.clear();
  filter_cursor = 0;
  results.clear();
  stats.reset();
  // The selected index would otherwise point into the list just emptied.
  results_state.select(std::nullopt);
  selected_paths.clear();
  preview_scroll = 0;
  searching = false;
  mirror_status.reset();
  mirror_status_path.reset();
}

// Null when no result is selected, which the callers here test for. The pointer goes into
// `results`, so it must not be held across a change of that list.
const discovery::DiscoveredFile* DiscoveryContext::selected_result() const {
  return keys::selected(results_state, results);
}

// Puts in a finished search without losing the user's place. The highlighted file is found again
// by its path, since its row may differ: one at row 4 before and at row 1 now ends up selected at
// row 1.
void DiscoveryContext::apply_search_results(std::vector<discovery::DiscoveredFile> found,
                                            std::optional<discovery::DiscoveryStats> counts) {
  std::optional<std::filesystem::path> kept;
  // Copied, not pointed to: the next line replaces the list that the file is in.
  if (const auto* file = selected_result()) kept = file->path;
  results = std::move(found);
  stats = std::move(counts);
  // Ticks on files that were not found again fall away. Ctrl+A compares the number of ticks with
  // the number of results, so a tick with no result behind it would upset that test.
  std::set<std::filesystem::path> still;
  for (const auto& file : results) {
    if (selected_paths.contains(file.path)) still.insert(file.path);
  }
  selected_paths = std::move(still);
  const auto again = kept ? std::ranges::find(results, *kept, &discovery::DiscoveredFile::path) : results.end();
  if (again != results.end()) {
    results_state.select(static_cast<std::size_t>(again - results.begin()));
  } else {
    // The highlight lands on another file or on none, so the status of the old one must not be
    // shown beside it.
    mirror_status.reset();
    mirror_status_path.reset();
    results_state.select(results.empty() ? std::nullopt : std::optional<std::size_t>(0));
  }
  searching = false;
}

// Moves the highlight and forgets the mirror status only if that brings up a different file. The
// key handling goes through here rather than setting `results_state` itself, so that the status
// cannot outlive its file.
void DiscoveryContext::set_results_selection(bool select, std::size_t index) {
  std::optional<std::filesystem::path> before;
  // Taken before the selection moves; afterwards `selected_result` answers for the new row.
  if (const auto* file = selected_result()) before = file->path;
  const bool had_selection = results_state.selected.has_value();
  results_state.select(select ? std::optional(index) : std::nullopt);
  if (!had_selection && !results_state.selected) return;
  const auto* now = selected_result();
  // Down on the last row ends here: the index is clamped to the same file, so its status stays and
  // need not be fetched again.
  if (now && before && now->path == *before) return;
  mirror_status.reset();
  mirror_status_path.reset();
}

void DiscoveryContext::toggle_selection() {
  const auto* file = selected_result();
  if (!file) return;
  // `erase` gives the number removed: 0 means the file was not ticked, so it is ticked now.
  if (!selected_paths.erase(file->path)) selected_paths.insert(file->path);
}

void DiscoveryContext::select_all() {
  selected_paths.clear();
  for (const auto& file : results) selected_paths.insert(file.path);
}

// The test is on the path, not on the status: a file whose fetch came back with no status still
// counts as answered and is not asked about again.
bool DiscoveryContext::needs_mirror_status_fetch() const {
  const auto* file = selected_result();
  return file && (!mirror_status_path || *mirror_status_path != file->path);
}

Action DiscoveryContext::fetch_mirror_status_action() const {
  return needs_mirror_status_fetch() ? Action(TuiActionKind::FetchDiscoveryMirrorStatus) : Action::none();
}

// Path and status are set as a pair, since the path tells which file the status, even an empty
// one, belongs to.
void DiscoveryContext::set_mirror_status(std::filesystem::path path, std::optional<MirrorPathStatus> status) {
  mirror_status_path = std::move(path);
  mirror_status = std::move(status);
}

// Takes an answer only if its file is still the highlighted one. One that comes after the user
// moved on changes nothing and gives false.
bool DiscoveryContext::offer_mirror_status(const std::filesystem::path& path, std::optional<MirrorPathStatus> status) {
  const auto* file = selected_result();
  if (!file || file->path != path) return false;
  set_mirror_status(path, std::move(status));
  return true;
}

namespace {

// A key that types into a field: a character without Ctrl or Alt.
bool types_text(const KeyInput& key) { return key.kind == KeyKind::Char && !key.control && !key.alt; }

}  // namespace

// Ctrl keys are handled first and Alt letters dropped, whatever the focus. The switch then deals
// with the two input fields completely, while Results and typing in the preview break out of it to
// the shared part below.
Action DiscoveryContext::consume(const KeyInput& key, const std::optional<std::filesystem::path>& home) {
  using K = TuiActionKind;
  // A letter is always text for the search, wherever the focus is; what
  // acts on the results is a Ctrl key, the arrows, Space, Tab and Enter.
  if (key.kind == KeyKind::Char && key.control) {
    // The path is expanded only for the action; the field keeps what was typed, such as a leading
    // "~".
    const auto track = [&](bool project) {
      return make<K::AskTrackDirectory>(path_utils::expand_user_home_path(search_path, home), project);
    };
    switch (key.character) {
      case U'd':
        return track(false);
      case U'p':
        return track(true);
      case U'r':
        return K::ExecuteDiscoverySearch;
      case U'a':
        // All, or none once all are ticked.
        if (!results.empty() && selected_paths.size() == results.size()) {
          selected_paths.clear();
        } else {
          select_all();
        }
        return Action::none();
      default:
        return Action::none();
    }
  }
  if (key.kind == KeyKind::Char && key.alt) return Action::none();
  // With no results this clears the selection instead of pointing at row 0 of an empty list.
  const auto first_result = [&] { set_results_selection(!results.empty(), 0); };
  switch (focus) {
    case DiscoveryFocus::PathInput:
      if (key.is(KeyKind::Enter)) {
        focus = DiscoveryFocus::FilterInput;
        return K::ExecuteDiscoverySearch;
      }
      if (key.is(KeyKind::Down) || key.is(KeyKind::Tab)) focus = DiscoveryFocus::FilterInput;
      if (key.is(KeyKind::Esc)) return K::CloseDiscovery;
      // Delete is held back from the line editor here, as it is in the filter field.
      if (key.kind != KeyKind::Delete) (void)keys::edit_line(search_path, path_cursor, key, false);
      return Action::none();
    case DiscoveryFocus::FilterInput:
      if (key.is(KeyKind::Enter) || key.is(KeyKind::Down) || key.is(KeyKind::Tab)) {
        focus = DiscoveryFocus::Results;
        first_result();
        // Enter moves to the list before the search has answered. The old first row is selected
        // meanwhile, and `apply_search_results` keeps that file if it is found again.
        return key.is(KeyKind::Enter) ? Action(K::ExecuteDiscoverySearch) : Action::none();
      }
      if (key.is(KeyKind::Up)) focus = DiscoveryFocus::PathInput;
      if (key.is(KeyKind::Esc)) return K::CloseDiscovery;
      if (key.kind != KeyKind::Delete) (void)keys::edit_line(filter_text, filter_cursor, key, false);
      return Action::none();
    case DiscoveryFocus::Preview:
      if (key.is(U' ')) toggle_selection();
      if (key.is(U'?')) return K::ShowHelp;
      // The bounds keep the 16-bit offset from wrapping round: from 65535 down to 0, or from 0 up
      // to 65535.
      if (key.is(KeyKind::Down) && preview_scroll < UINT16_MAX) ++preview_scroll;
      if (key.is(KeyKind::Up) && preview_scroll > 0) --preview_scroll;
      if (key.is(KeyKind::Tab) || key.is(KeyKind::Esc)) focus = DiscoveryFocus::Results;
      // Text and Backspace leave the switch to be typed into the filter below. Space is left out
      // because it has already ticked the file.
      if ((types_text(key) && !key.is(U' ')) || key.is(KeyKind::Backspace)) break;
      return Action::none();
    case DiscoveryFocus::Results:
      if (key.is(U'?')) return K::ShowHelp;
      break;
  }

  // The results, and what is typed there, which goes on in the search.
  if (key.is(KeyKind::Esc)) {
    // Only the Results focus gets here with Esc, since the other cases return. Esc so goes back
    // one stage at a time: preview, results, filter, and from there it closes the screen.
    focus = DiscoveryFocus::FilterInput;
    return Action::none();
  }
  if (focus == DiscoveryFocus::Results && !results.empty()) {
    // The list is not empty here, so the subtraction cannot wrap.
    const auto last = results.size() - 1;
    const auto at = results_state.selected;
    if (key.is(U' ')) {
      toggle_selection();
      return Action::none();
    }
    if (key.is(KeyKind::Down)) {
      // With nothing selected, Down starts at the first row. With 3 results and row 2 selected,
      // min(3, 2) stays on row 2.
      set_results_selection(true, !at ? 0 : std::min(*at + 1, last));
      return fetch_mirror_status_action();
    }
    if (key.is(KeyKind::Up)) {
      if (at && *at > 0) {
        // The clamp matters when the index is beyond the list: 9 with 3 results gives min(8, 2),
        // the last row.
        set_results_selection(true, std::min(*at - 1, last));
        return fetch_mirror_status_action();
      }
      // Up from the first row, or with no row selected, leaves the list for the field above it.
      focus = DiscoveryFocus::FilterInput;
      return Action::none();
    }
    if (key.is(KeyKind::Home) || key.is(KeyKind::End)) {
      set_results_selection(true, key.is(KeyKind::Home) ? 0 : last);
      return fetch_mirror_status_action();
    }
    if (key.is(KeyKind::Tab)) {
      focus = DiscoveryFocus::Preview;
      preview_scroll = 0;
      return Action::none();
    }
    if (key.is(KeyKind::Enter)) return K::OpenAddMethodDialog;
  } else if (focus == DiscoveryFocus::Results && key.is(KeyKind::Up)) {
    focus = DiscoveryFocus::FilterInput;
    return Action::none();
  }
  // Only an empty list gets here with Space. It is swallowed, or it would be typed into the filter
  // as text.
  if (key.is(U' ') && focus == DiscoveryFocus::Results) return Action::none();
  if (types_text(key) || key.is(KeyKind::Backspace)) {
    focus = DiscoveryFocus::FilterInput;
    // "/" only moves there, as it does from the notebook.
    if (!key.is(U'/')) (void)keys::edit_line(filter_text, filter_cursor, key, false);
  }
  return Action::none();
}

}  // namespace mw::tui
