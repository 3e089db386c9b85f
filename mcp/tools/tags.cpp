// The tag tools: listing, creating, changing and deleting tags, and linking
// them to notes. Database rows only; a note file's own tag list is neither
// read nor rewritten.

#include <string>

#include "mcp/tools/label_tools.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

struct UpdateTagParams {
  std::string tag_id;
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::optional<std::string> icon;
};
MW_RECORD(UpdateTagParams, MW_FIELD(tag_id), MW_FIELD(name), MW_FIELD(color), MW_FIELD(description), MW_FIELD(icon));

struct DeleteTagParams {
  std::string tag_id;
};
MW_RECORD(DeleteTagParams, MW_FIELD(tag_id));

struct TagNoteParams {
  std::string note_id;
  std::string tag_id;
};
MW_RECORD(TagNoteParams, MW_FIELD(note_id), MW_FIELD(tag_id));

namespace {

struct TagTools {
  using Data = TagData;
  using UpdateParams = UpdateTagParams;
  using DeleteParams = DeleteTagParams;
  using LinkParams = TagNoteParams;
  static constexpr auto fetch_all = &CoreBackend::fetch_tags;
  static constexpr auto add = &CoreBackend::add_tag;
  // A rename that changes only letter case keeps the stored spelling.
  static constexpr auto update = &CoreBackend::update_tag;
  static constexpr auto require = &require_tag;
  static constexpr auto remove = &CoreBackend::remove_tag;
  // At most 50 links per note.
  static constexpr auto link = &CoreBackend::add_note_tag;
  static constexpr auto unlink = &CoreBackend::remove_note_tag;
  static constexpr std::string_view id_field = "tag_id";
  static constexpr std::string_view name_rule = "Tag name must be 1-255 characters";
  static constexpr std::string_view linked_key = "tagged";
  static constexpr std::string_view unlinked_key = "untagged";
  static const std::string& id_of(const auto& params) { return params.tag_id; }
};

}  // namespace

void add_tag_tools(ToolTable& table) {
  labels::add_tools<TagTools>(table, {"list_tags", "create_tag", "update_tag", "delete_tag", "tag_note", "untag_note"});
}

}  // namespace mw::mcp::tools
