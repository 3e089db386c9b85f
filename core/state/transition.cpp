#include "core/state/transition.hpp"

#include <array>
#include <ostream>

namespace mw::store {

namespace {

#define MW_NOTE_TREE_NAME(Name, ...) std::string_view(#Name),
constexpr std::array note_tree_names = {MW_NOTE_TREE_TRANSITIONS(MW_NOTE_TREE_NAME, )};
#undef MW_NOTE_TREE_NAME
static_assert(note_tree_names.size() == 23);
static_assert(note_tree_names.size() == std::variant_size_v<NoteTreeTransition::Value>);

constexpr std::array notebook_names = {
    std::string_view("MarkDirty"),     std::string_view("FocusNoteTree"), std::string_view("RefreshTree"),
    std::string_view("MarkClean"),     std::string_view("Alert"),         std::string_view("Unhandled"),
    std::string_view("Nothing"),       std::string_view("NoteTree"),      std::string_view("Editor"),
    std::string_view("ShowVimKeymap"), std::string_view("Conflict"),
};
static_assert(notebook_names.size() == std::variant_size_v<NotebookTransition::Value>);

constexpr std::array entry_names = {std::string_view("NotebookOpened"), std::string_view("Inedible"),
                                    std::string_view("Cancelled")};
static_assert(entry_names.size() == std::variant_size_v<EntryTransition::Value>);

constexpr std::array transition_names = {std::string_view("KeymapToggled"), std::string_view("Entry"),
                                         std::string_view("Notebook"), std::string_view("Message"),
                                         std::string_view("ErrorMessage")};
static_assert(transition_names.size() == std::variant_size_v<Transition::Value>);

}  // namespace

std::string_view editor_command_name(EditorCommand command) noexcept {
  switch (command) {
#define MW_EDITOR_COMMAND_CASE(Name, code) \
  case EditorCommand::Name:                \
    return #Name;
    MW_EDITOR_COMMANDS(MW_EDITOR_COMMAND_CASE)
#undef MW_EDITOR_COMMAND_CASE
  }
  return {};
}

std::string_view NoteTreeTransition::name() const noexcept { return note_tree_names[value.index()]; }

std::string NotebookTransition::name() const {
  std::string text(notebook_names[value.index()]);
  if (const auto* tree = std::get_if<NoteTreeTransition>(&value)) {
    text += "::";
    text += tree->name();
  } else if (const auto* editor = std::get_if<Editor>(&value)) {
    text += "::";
    text += editor_command_name(editor->command);
  }
  return text;
}

std::string_view EntryTransition::name() const noexcept { return entry_names[value.index()]; }

std::string Transition::name() const {
  std::string text(transition_names[value.index()]);
  if (const auto* entry = std::get_if<EntryTransition>(&value)) {
    text += "::";
    text += entry->name();
  } else if (const auto* notebook = std::get_if<NotebookTransition>(&value)) {
    text += "::";
    text += notebook->name();
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const NoteTreeTransition& transition) { return out << transition.name(); }
std::ostream& operator<<(std::ostream& out, const NotebookTransition& transition) { return out << transition.name(); }
std::ostream& operator<<(std::ostream& out, const EntryTransition& transition) { return out << transition.name(); }
std::ostream& operator<<(std::ostream& out, const Transition& transition) { return out << transition.name(); }

}  // namespace mw::store
