#pragma once

// One row of the note tree: a note, a folder, a section header, a workspace
// or an action button. Its JSON is one key naming the kind (one_key.hpp),
// an unlabelled payload under "_0".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/data/json/json.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/one_key.hpp"

namespace mw::models {

struct TreeItem {
  struct NoteRow {
    Note note;
    friend bool operator==(const NoteRow&, const NoteRow&) = default;
  };
  struct DirectoryRow {
    Directory directory;
    friend bool operator==(const DirectoryRow&, const DirectoryRow&) = default;
  };
  struct SectionHeader {
    std::string id;
    std::string name;
    bool collapsed = false;
    friend bool operator==(const SectionHeader&, const SectionHeader&) = default;
  };
  struct WorkspaceRow {
    Workspace workspace;
    bool opened = false;
    friend bool operator==(const WorkspaceRow&, const WorkspaceRow&) = default;
  };
  struct ActionButton {
    std::string id;
    std::string label;
    friend bool operator==(const ActionButton&, const ActionButton&) = default;
  };

  static constexpr std::array<std::string_view, 5> case_names = {"note", "directory", "sectionHeader", "workspace",
                                                                  "actionButton"};

  std::variant<NoteRow, DirectoryRow, SectionHeader, WorkspaceRow, ActionButton> value;

  [[nodiscard]] static TreeItem note(Note note) { return {NoteRow{std::move(note)}}; }
  [[nodiscard]] static TreeItem directory(Directory directory) { return {DirectoryRow{std::move(directory)}}; }
  [[nodiscard]] static TreeItem section_header(std::string id, std::string name, bool collapsed) {
    return {SectionHeader{std::move(id), std::move(name), collapsed}};
  }
  [[nodiscard]] static TreeItem workspace(Workspace workspace, bool opened) {
    return {WorkspaceRow{std::move(workspace), opened}};
  }
  [[nodiscard]] static TreeItem action_button(std::string id, std::string label) {
    return {ActionButton{std::move(id), std::move(label)}};
  }

  // A workspace row's is "workspace-" and the workspace's id, apart from a
  // note or folder of the same id.
  [[nodiscard]] std::string id() const;
  [[nodiscard]] std::string display_name() const;

  [[nodiscard]] bool is_note() const { return value.index() == 0; }
  [[nodiscard]] bool is_directory() const { return value.index() == 1; }
  [[nodiscard]] bool is_section_header() const { return value.index() == 2; }
  [[nodiscard]] bool is_workspace() const { return value.index() == 3; }
  [[nodiscard]] bool is_action_button() const { return value.index() == 4; }

  [[nodiscard]] std::optional<Note> as_note() const;
  [[nodiscard]] std::optional<Directory> as_directory() const;
  [[nodiscard]] std::optional<Workspace> as_workspace() const;
  // A note's folder, a folder's parent; none for the other kinds.
  [[nodiscard]] std::optional<std::string> parent_directory_id() const;
  // 0 for the kinds without one.
  [[nodiscard]] std::int64_t sort_order() const;

  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};

MW_RECORD(TreeItem::NoteRow, ::mw::json::field("_0", &Self::note));
MW_RECORD(TreeItem::DirectoryRow, ::mw::json::field("_0", &Self::directory));
MW_RECORD(TreeItem::SectionHeader, MW_FIELD(id), MW_FIELD(name), MW_FIELD(collapsed));
MW_RECORD(TreeItem::WorkspaceRow, ::mw::json::field("_0", &Self::workspace), MW_FIELD(opened));
MW_RECORD(TreeItem::ActionButton, MW_FIELD(id), MW_FIELD(label));

}  // namespace mw::models
