#pragma once

// Rows of the hosted label tables ("tags", "workspaces") and of the tables
// that link notes to them ("note_tags", "note_workspaces"), with the bodies
// that write them. The two labels have one shape, so each row is one
// template over the shared record it becomes (`TagData` or
// `WorkspaceData`); `LabelKind` holds what differs: the names.
//
// Rows keep the columns as the server sent them and check nothing: a link's
// ids are checked where they go into a filter.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/data/tag.hpp"
#include "core/supabase/rows/decode.hpp"

namespace mw::supabase {

template <class Record>
struct LabelKind;

template <>
struct LabelKind<TagData> {
  static constexpr std::string_view table = "tags";
  static constexpr std::string_view links = "note_tags";
  static constexpr std::string_view row_name = "TagRow";
  static constexpr std::string_view id_column = "tag_id";  // in a link row
  static constexpr std::string_view id_row_name = "NoteTagLabelId";
  static constexpr std::string_view link_row_name = "NoteTagLink";
  static constexpr std::string_view insert_link_name = "InsertNoteTagRequest";
};

template <>
struct LabelKind<WorkspaceData> {
  static constexpr std::string_view table = "workspaces";
  static constexpr std::string_view links = "note_workspaces";
  static constexpr std::string_view row_name = "WorkspaceRow";
  static constexpr std::string_view id_column = "workspace_id";
  static constexpr std::string_view id_row_name = "NoteWorkspaceLabelId";
  static constexpr std::string_view link_row_name = "NoteWorkspaceLink";
  static constexpr std::string_view insert_link_name = "InsertNoteWorkspaceRequest";
};

// One row of "tags" or "workspaces".
template <class Record>
struct LabelRow {
  std::string id;
  std::optional<std::string> user_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string created_at;
  std::string updated_at;

  bool operator==(const LabelRow&) const = default;
};
using TagRow = LabelRow<TagData>;
using WorkspaceRow = LabelRow<WorkspaceData>;

template <class Record>
constexpr auto describe_record(json::Tag<LabelRow<Record>>) {
  using Self = LabelRow<Record>;
  return json::RecordDesc{LabelKind<Record>::row_name,
                          std::make_tuple(MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(name), MW_FIELD(description),
                                          MW_FIELD(color), MW_FIELD(icon), MW_FIELD(created_at),
                                          MW_FIELD(updated_at)),
                          false, true};
}

// The row as its record: everything but `user_id`, unchanged.
template <class Record>
[[nodiscard]] Record to_label(LabelRow<Record> row) {
  return Record{.id = std::move(row.id),
                .name = std::move(row.name),
                .description = std::move(row.description),
                .color = std::move(row.color),
                .icon = std::move(row.icon),
                .created_at = std::move(row.created_at),
                .updated_at = std::move(row.updated_at)};
}

// A list reply of label rows as records, in reply order.
template <class Record>
[[nodiscard]] Result<std::vector<Record>> decode_labels(std::string_view body) {
  auto rows = decode_rows<LabelRow<Record>>(body);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Record> labels;
  labels.reserve(rows->size());
  for (auto& row : *rows) labels.push_back(to_label(std::move(row)));
  return labels;
}

// The body that creates a tag or a workspace; absent values are left out,
// never null.
struct InsertLabelRequest {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> user_id;

  bool operator==(const InsertLabelRequest&) const = default;
};
MW_OBJECT_RECORD(InsertLabelRequest,
                 MW_FIELD(id),
                 MW_FIELD(name),
                 MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none),
                 MW_FIELD(user_id, json::skip_if_none));

// The body that changes one: only the values given ("{}" for none).
struct UpdateLabelRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateLabelRequest&) const = default;
};
MW_OBJECT_RECORD(UpdateLabelRequest,
                 MW_FIELD(name, json::skip_if_none),
                 MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none));

// A link row read for its label's id alone ({"tag_id"} or {"workspace_id"}).
template <class Record>
struct LinkedLabelId {
  std::string label_id;

  bool operator==(const LinkedLabelId&) const = default;
};

template <class Record>
constexpr auto describe_record(json::Tag<LinkedLabelId<Record>>) {
  using Self = LinkedLabelId<Record>;
  return json::RecordDesc{LabelKind<Record>::id_row_name,
                          std::make_tuple(json::field(LabelKind<Record>::id_column, &Self::label_id)), false, true};
}

// A link row read for its note's id alone ({"note_id"}).
struct LinkedNoteId {
  std::string note_id;

  bool operator==(const LinkedNoteId&) const = default;
};
MW_OBJECT_RECORD(LinkedNoteId, MW_FIELD(note_id));

// A whole link: the note and its label.
template <class Record>
struct NoteLabelLink {
  std::string note_id;
  std::string label_id;

  bool operator==(const NoteLabelLink&) const = default;
};

template <class Record>
constexpr auto describe_record(json::Tag<NoteLabelLink<Record>>) {
  using Self = NoteLabelLink<Record>;
  return json::RecordDesc{
      LabelKind<Record>::link_row_name,
      std::make_tuple(MW_FIELD(note_id), json::field(LabelKind<Record>::id_column, &Self::label_id)), false, true};
}

// The body that links a note to a label: the ids as the caller gave them,
// then the session's user (left out without one).
template <class Record>
struct InsertNoteLabelRequest {
  std::string note_id;
  std::string label_id;
  std::optional<std::string> user_id;

  bool operator==(const InsertNoteLabelRequest&) const = default;
};

template <class Record>
constexpr auto describe_record(json::Tag<InsertNoteLabelRequest<Record>>) {
  using Self = InsertNoteLabelRequest<Record>;
  return json::RecordDesc{LabelKind<Record>::insert_link_name,
                          std::make_tuple(MW_FIELD(note_id), json::field(LabelKind<Record>::id_column, &Self::label_id),
                                          MW_FIELD(user_id, json::skip_if_none)),
                          false, true};
}

}  // namespace mw::supabase
