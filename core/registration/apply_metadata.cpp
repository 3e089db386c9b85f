/*
 * Carries the labels written in a document over to its note. Both document forms are first brought
 * to one set of labels; the alias is then set, and each workspace and tag name is looked up or
 * created before it is linked. The steps are separate back end calls, so an error part way leaves
 * the earlier ones in place.
 */
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/registration/file_registrar.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::registration {
namespace {

// What a document asks of its note, whichever form carries it.
struct NoteLabels {
  std::optional<std::string> alias;
  std::vector<std::string> workspaces;
  std::vector<std::string> tags;
};

// Frontmatter wins outright: when present, even with no labels in it, the HTML comment is not
// looked at. No labels at all gives nullopt.
std::optional<NoteLabels> labels_of(const ParsedDocument& document) {
  if (document.frontmatter) {
    const MarblewickMeta& meta = document.frontmatter->marblewick;
    return NoteLabels{.alias = meta.alias, .workspaces = meta.workspaces, .tags = meta.tags};
  }
  if (document.html_comment && document.html_comment->meta) {
    const HtmlCommentMeta& meta = *document.html_comment->meta;
    // This form supplies no tags, so the tag loop has nothing to do.
    return NoteLabels{.alias = meta.alias, .workspaces = meta.workspaces, .tags = {}};
  }
  return std::nullopt;
}

// Names match exactly, case included, and the first match wins when several records share a name.
template <class Records>
std::optional<std::string> id_named(const Records& records, std::string_view name) {
  for (const auto& record : records) {
    if (record.name == name) return record.id;
  }
  return std::nullopt;
}

}  // namespace

void saturating_increment(std::uint64_t& counter) noexcept {
  // Stays at the largest value instead of wrapping to 0.
  if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

std::string note_name_from_path(const std::filesystem::path& path) {
  const auto stem = security::lexical_stem(path.native());
  // A path without a usable stem, or with one that is not valid UTF-8, still gets a name.
  if (!stem || stem->empty() || !security::is_well_formed_utf8(*stem)) return "Untitled";
  return std::string(*stem);
}

Result<std::string> get_or_create_tag(CoreBackend& backend, std::string_view name) {
  // The list is fetched anew on each call, so a tag added for one name can be found when that name
  // comes up again.
  auto tags = backend.fetch_tags({});
  if (!tags) return std::unexpected(std::move(tags.error()));
  if (auto id = id_named(*tags, name)) return std::move(*id);
  auto added = backend.add_tag({.name = std::string(name)});
  if (!added) return std::unexpected(std::move(added.error()));
  return std::move(added->id);
}

Result<std::string> get_or_create_workspace(CoreBackend& backend, std::string_view name) {
  auto workspaces = backend.fetch_workspaces({});
  if (!workspaces) return std::unexpected(std::move(workspaces.error()));
  if (auto id = id_named(*workspaces, name)) return std::move(*id);
  auto added = backend.add_workspace({.name = std::string(name)});
  if (!added) return std::unexpected(std::move(added.error()));
  return std::move(added->id);
}

Result<void> apply_frontmatter_metadata(CoreBackend& backend, std::string_view note_id,
                                        const ParsedDocument& document) {
  const auto labels = labels_of(document);
  if (!labels) return {};
  const std::string id(note_id);

  // An absent alias leaves the note's alias untouched. A failure here returns before any link is
  // made.
  if (labels->alias) {
    if (auto set = backend.update_note_alias({.note_id = id, .alias = labels->alias}); !set) return set;
  }
  // A link that cannot be made (one already there, a limit reached) costs
  // only that link, so the rest still applies.
  for (const auto& name : labels->workspaces) {
    auto workspace = get_or_create_workspace(backend, name);
    // Unlike a failed link, a workspace that cannot be found or created ends the whole run, and
    // the tags are not reached.
    if (!workspace) return std::unexpected(std::move(workspace.error()));
    (void)backend.add_note_workspace({.note_id = id, .workspace_id = *workspace});
  }
  for (const auto& name : labels->tags) {
    auto tag = get_or_create_tag(backend, name);
    if (!tag) return std::unexpected(std::move(tag.error()));
    (void)backend.add_note_tag({.note_id = id, .tag_id = *tag});
  }
  return {};
}

}  // namespace mw::registration
