// The tag picker of the current note, tags made (with a palette colour or
// none), renamed and deleted, the note-tags cache the tree's badges come
// from, and the tag filter.

#include <algorithm>
#include <string>

#include "core/backend/requests.hpp"
#include "tui/actions/tags/tags.hpp"

#include "tui/actions/labels.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

namespace kit = actions::prompt_kit;

// Shared by the prompts for a new tag and for a rename; the action carried by the prompt is what
// tells them apart.
constexpr std::string_view kTagNameTitle = "Enter new tag name:";
constexpr std::string_view kBlankTagName = "Tag name cannot be empty";

TagItem tag_item(const TagData& tag, bool assigned) {
  return TagItem{.id = tag.id, .name = tag.name, .color = tag.color, .assigned = assigned, .icon = tag.icon};
}

// The name from the prompt for a new tag; an empty one (none open counts
// as empty) is refused with the prompt reopened for the coloured path.
std::optional<std::string> new_tag_name(ModalState& modal) {
  // The reopened prompt submits ShowTagColorPicker whoever the caller was. A blank name given to
  // create() therefore continues, once corrected, through the colour choice instead of back in
  // create().
  auto name = kit::take_name(modal, kit::NamePrompt::titled(kTagNameTitle, TuiActionKind::ShowTagColorPicker),
                             kBlankTagName, "tag name prompt must not be none");
  if (!name) return std::nullopt;
  return std::move(name->trimmed);
}

// Sets or clears the assigned mark of the first row with `tag_id`.
void mark_assigned(std::vector<TagItem>& rows, std::string_view tag_id, bool assigned) {
  // Does nothing when no row has the id, so callers need not check that the tag is listed.
  if (const auto row = std::ranges::find(rows, tag_id, &TagItem::id); row != rows.end()) row->assigned = assigned;
}

}  // namespace

TagActions& TagActions::of(App& app) { return app.tags(); }

// Fetches all it needs before touching the notebook: a failure at any fetch returns with an alert
// and leaves the rows, the selection and the mode as they were.
void TagActions::open_picker() {
  steps_.leave_store_note_menu();
  const auto scope = actions::menu_note_scope_or_alert(store_, modal_, notebook_);
  if (!scope) return;
  const auto tags = actions::or_alert(modal_, scope->backend.fetch_tags({}), "Failed to fetch tags: ");
  if (!tags) return;
  const auto held = actions::or_alert(modal_, scope->backend.fetch_note_tags({.note_id = scope->note_id}),
                                      "Failed to fetch note tags: ");
  if (!held) return;
  // The held ids are gathered once, then each tag is looked up among them. With tags a, b and c
  // and a note holding b, three rows result and only b is marked.
  const auto ids = actions::ids_of(*held);
  auto& notebook = notebook_;
  notebook.tag_items.clear();
  for (const auto& tag : *tags) notebook.tag_items.push_back(tag_item(tag, ids.contains(tag.id)));
  // Row 0 is selected even when there are no tags; create_with_color allows for this when it adds
  // the first row.
  notebook.tag_picker_state.select(0);
  // Records which note the assigned marks were worked out for; close_picker clears it together
  // with the rows.
  notebook.picker_note_id = scope->note_id;
  notebook.mode = NotebookModeKind::TagPicker;
}

void TagActions::close_picker() {
  notebook_.mode = NotebookModeKind::NoteTree;
  notebook_.tag_items.clear();
  notebook_.picker_note_id.reset();
}

void TagActions::assign(std::string_view tag_id) { change_note_tag(tag_id, true); }

void TagActions::unassign(std::string_view tag_id) { change_note_tag(tag_id, false); }

// The back end is changed first, and the mark and badges follow only on success, so a refused
// change leaves the picker showing the old state.
void TagActions::change_note_tag(std::string_view tag_id, bool assign) {
  const auto scope = actions::picker_note_scope_or_alert(store_, modal_, notebook_);
  if (!scope) return;
  const ops::AddNoteTag link{.note_id = scope->note_id, .tag_id = std::string(tag_id)};
  auto changed = assign ? scope->backend.add_note_tag(link)
                        : scope->backend.remove_note_tag({.note_id = link.note_id, .tag_id = link.tag_id});
  if (!changed) {
    Feedback::alert(modal_,
                    std::string(assign ? "Failed to add tag: " : "Failed to remove tag: ") + changed.error().display());
    return;
  }
  mark_assigned(notebook_.tag_items, tag_id, assign);
  Feedback::alert(modal_, assign ? "Tag added" : "Tag removed");
  load_badges();
}

void TagActions::show_color_picker() {
  auto name = new_tag_name(modal_);
  if (!name) return;
  // The name waits here while the colour is chosen. create_with_color takes it and
  // cancel_color_picker drops it.
  notebook_.pending_tag_name = std::move(*name);
  notebook_.color_picker_state.select(0);
  notebook_.mode = NotebookModeKind::TagColorPicker;
}

void TagActions::create_with_color(std::optional<std::string> color) {
  auto& notebook = notebook_;
  // Taking the name also clears it, so a second call without a new name stops at "No tag name
  // pending". It is gone after a failure too: the user has to type it again.
  auto name = std::exchange(notebook.pending_tag_name, std::nullopt);
  // Every way out of the colour choice is back to the picker.
  notebook.mode = NotebookModeKind::TagPicker;
  if (!name) {
    Feedback::alert(modal_, "No tag name pending");
    return;
  }
  CoreBackend* backend = actions::backend_or_alert(store_, modal_);
  if (!backend) return;
  // The name is copied rather than moved, because the alert at the end still needs it.
  auto created = backend->add_tag({.name = *name, .description = std::nullopt, .color = std::move(color), .icon = {}});
  if (!created) {
    Feedback::alert(modal_, "Failed to create tag: " + created.error().display());
    return;
  }
  // Creating a tag does not put it on the note, so the row starts unassigned.
  notebook.tag_items.push_back(tag_item(*created, false));
  // In an empty picker nothing was highlighted: the new tag is, so Enter
  // takes it.
  if (notebook.tag_items.size() == 1 || !notebook.tag_picker_state.selected) {
    // The new row was appended, so its index is the size less one: 0 for the first tag. A
    // selection already made in a longer list is left alone.
    notebook.tag_picker_state.select(notebook.tag_items.size() - 1);
  }
  Feedback::alert(modal_, "Created tag '" + *name + "'");
  load_badges();
}

void TagActions::cancel_color_picker() {
  // Dropped so that a later create_with_color cannot make a tag from a name the user gave up.
  notebook_.pending_tag_name.reset();
  notebook_.mode = NotebookModeKind::TagPicker;
}

void TagActions::rename(std::string_view tag_id) {
  // Sent with no prompt open (not by its own key): nothing to rename to.
  if (!modal_.prompt) return;
  // Carries the same tag id, so that a blank entry reopens a prompt that still renames this tag.
  const auto again = make<TuiActionKind::RenameTag>(std::string(tag_id));
  const auto name = kit::take_name(modal_, kit::NamePrompt::titled(kTagNameTitle, again), kBlankTagName);
  if (!name) return;
  CoreBackend* backend = actions::backend_or_alert(store_, modal_);
  if (!backend) return;
  auto renamed = backend->update_tag({.tag_id = std::string(tag_id), .name = name->trimmed});
  if (!renamed) {
    Feedback::alert(modal_, "Failed to rename tag: " + renamed.error().display());
    return;
  }
  auto& rows = notebook_.tag_items;
  // The row is changed in place instead of fetching the list again, which keeps the order and the
  // selection. The tag may have no row, in which case only the badges change.
  if (const auto row = std::ranges::find(rows, tag_id, &TagItem::id); row != rows.end()) row->name = name->trimmed;
  // Badges hold copies of tag names, so the tree would show the old name until they are loaded
  // again.
  load_badges();
  Feedback::alert(modal_, "Tag renamed");
}

void TagActions::remove(std::string_view tag_id) {
  CoreBackend* backend = actions::backend_or_alert(store_, modal_);
  if (!backend) return;
  if (auto removed = backend->remove_tag({.tag_id = std::string(tag_id)}); !removed) {
    Feedback::alert(modal_, "Failed to delete tag: " + removed.error().display());
    return;
  }
  auto& rows = notebook_.tag_items;
  std::erase_if(rows, [&](const TagItem& row) { return row.id == tag_id; });
  // Needed because the list has shrunk: with the last of three rows selected, index 2 would point
  // past the two that remain.
  actions::keep_selection_in_range(notebook_.tag_picker_state, rows.size());
  // The badges are a separate cache; without this the deleted tag would still show on its notes in
  // the tree.
  load_badges();
  Feedback::alert(modal_, "Tag deleted");
}

// The back end is looked up before the prompt is taken, so without one the method returns before
// it reads the typed name.
void TagActions::create() {
  CoreBackend* backend = actions::backend_or_alert(store_, modal_);
  if (!backend) return;
  auto name = new_tag_name(modal_);
  if (!name) return;
  auto created = backend->add_tag({.name = *name, .description = {}, .color = {}, .icon = {}});
  if (!created) {
    Feedback::alert(modal_, "Failed to create tag: " + created.error().display());
    return;
  }
  // Appended unassigned, with the selection and the mode left as they are. The badges are not
  // reloaded: the tag is on no note yet, so none of them changes.
  notebook_.tag_items.push_back(tag_item(*created, false));
  Feedback::alert(modal_, "Created tag '" + *name + "'");
}

// Called after changes that raise their own alerts. It returns quietly without a back end and only
// logs a failed fetch, so a failed reload does not replace the alert about the change itself.
void TagActions::load_badges() {
  CoreBackend* backend = store_.backend();
  if (!backend) return;
  auto all = backend->fetch_all_note_tags({});
  if (!all) {
    feedback_.log("Failed to load note tags: " + all.error().display());
    return;
  }
  // Built aside and moved in whole at the end, so the notebook does not hold a half-filled map.
  // std::less<> lets notes be looked up by string view without building a string.
  std::map<std::string, std::vector<NoteTagBadge>, std::less<>> badges;
  // Taken by non-const reference so that names and colours can be moved out; the fetched result is
  // not used afterwards.
  for (auto& [note_id, tags] : *all) {
    auto& row = badges[note_id];
    row.reserve(tags.size());
    for (auto& tag : tags) row.push_back(NoteTagBadge{std::move(tag.name), std::move(tag.color)});
  }
  notebook_.note_tag_badges = std::move(badges);
  // Must follow the assignment above, since the tree's badges come from that map.
  actions::refresh_tree_rows(store_, notebook_);
}

// The filter is offered tag names only; ids are not passed on. The tags are fetched anew each
// time, so the choices do not depend on the picker having been opened.
void TagActions::open_filter() {
  CoreBackend* backend = actions::backend_or_alert(store_, modal_);
  if (!backend) return;
  auto tags = actions::or_alert(modal_, backend->fetch_tags({}), "Failed to fetch tags: ");
  if (!tags) return;
  std::vector<std::string> names;
  names.reserve(tags->size());
  for (auto& tag : *tags) names.push_back(std::move(tag.name));
  actions::open_filter(modal_, notebook_, TreeFilter::Kind::Tag, std::move(names));
}

}  // namespace mw::tui
