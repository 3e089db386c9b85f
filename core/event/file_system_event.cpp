/*
 * Maps a reported change on a path to an event, and an event to its text. The name table and the
 * field writers are expanded from the list that declares the variants, so they stay in step with
 * it. Both the stream operator and the fmt formatter go through text(), which visits the held
 * alternative.
 */
#include "core/event/file_system_event.hpp"

#include <fmt/format.h>

#include <array>
#include <ostream>

#include "core/error/os_error.hpp"
#include "core/event/debug_fields.hpp"

namespace mw {
namespace {

constexpr std::string_view config_file_name = "marblewick.toml";

#define MW_FS_NAME(Name, ...) #Name,
// Indexed by value.index(), which works because Value expands the same list in the same order. F
// is passed empty; the field leftovers land in the variadic part and are dropped.
constexpr std::array<std::string_view, std::variant_size_v<FileSystemEvent::Value>> names = {
    MW_FILE_SYSTEM_EVENTS(MW_FS_NAME, )};
#undef MW_FS_NAME


#define MW_FS_WRITE_FIELD(type, name) writer.add(#name, event.name);
#define MW_FS_WRITE(Name, ...) \
  void write_fields(DebugFields& writer, const FileSystemEvent::Name& event) { __VA_ARGS__ }
MW_FILE_SYSTEM_EVENTS(MW_FS_WRITE, MW_FS_WRITE_FIELD)
#undef MW_FS_WRITE
#undef MW_FS_WRITE_FIELD

}  // namespace

std::string_view FileSystemEvent::name() const noexcept { return names[value.index()]; }

std::string FileSystemEvent::text() const {
  DebugFields writer(name());
  std::visit([&](const auto& event) { write_fields(writer, event); }, value);
  return std::move(writer).finish();
}

std::ostream& operator<<(std::ostream& out, const FileSystemEvent& event) { return out << event.text(); }

std::optional<FileSystemEvent> event_for_change(ChangeKind kind, const std::filesystem::path& path) {
  // Compares the whole last component: "/a/marblewick.toml" matches in any directory,
  // "/a/marblewick.toml.bak" does not.
  const bool is_config = path.filename().native() == config_file_name;
  switch (kind) {
    case ChangeKind::Create:
      if (is_config) return FileSystemEvent::ConfigChanged{path};
      return FileSystemEvent::Created{path};
    case ChangeKind::ModifyData:
      if (is_config) return FileSystemEvent::ConfigChanged{path};
      return FileSystemEvent::Modified{path};
    case ChangeKind::ModifyMetadata:
    case ChangeKind::ModifyName:
    case ChangeKind::ModifyOther:
      // Any change to the configuration may alter what it says; for notes
      // only a change of content matters to the index.
      if (is_config) return FileSystemEvent::ConfigChanged{path};
      return std::nullopt;
    case ChangeKind::Remove:
      if (is_config) return FileSystemEvent::ConfigRemoved{path};
      return FileSystemEvent::Removed{path};
    case ChangeKind::Access:
    case ChangeKind::Other:
      return std::nullopt;
  }
  // Each enumerator returns inside the switch, so only a value outside the enum gets here.
  return std::nullopt;
}

}  // namespace mw

fmt::format_context::iterator fmt::formatter<mw::FileSystemEvent>::format(const mw::FileSystemEvent& event,
                                                                          fmt::format_context& ctx) const {
  // The inherited string formatter applies its parsed spec, so a width such as "{:>40}" pads the
  // whole text.
  return fmt::formatter<std::string_view>::format(event.text(), ctx);
}
