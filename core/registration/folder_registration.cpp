// Imported files registered into notebook directories that follow the
// folders they lie in.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/backend/requests.hpp"
#include "core/registration/file_registrar.hpp"

namespace mw::registration {
namespace {

namespace fs = std::filesystem;

// Saturates instead of wrapping: comparing against the room left avoids the overflow that adding
// first would cause. With `total` at UINT64_MAX - 2 and `more` at 5, 5 > 2 gives UINT64_MAX.
void add_counts(std::uint64_t& total, std::uint64_t more) {
  total = more > UINT64_MAX - total ? UINT64_MAX : total + more;
}

void merge(RegistrationResult& into, RegistrationResult&& part) {
  for (auto& error : part.errors) into.errors.push_back(std::move(error));
  add_counts(into.success_count, part.success_count);
  add_counts(into.migrated_count, part.migrated_count);
  add_counts(into.skipped_count, part.skipped_count);
  add_counts(into.regenerated_count, part.regenerated_count);
}

// The folders of `path` below `base`; none when it lies elsewhere.
fs::path folders_below(const fs::path& path, const fs::path& base) {
  // Works on the path text alone, never the disk. For base "/in", "/in/a/b/n.md" gives "a/b",
  // "/in/n.md" gives an empty path, and "/out/n.md" becomes "../out/n.md" and so also gives an
  // empty one.
  const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative.parent_path();
}

// The directory `name` below `parent`: the first child of that name, or a
// new one.
Result<std::string> child_directory(CoreBackend& backend, const std::string& parent, const std::string& name) {
  // Fetched afresh on each call, so a directory made for one group is found, not made twice, when
  // a later group shares it.
  auto children = backend.fetch_directories(ops::FetchDirectories{.parent_id = parent});
  if (!children) return std::unexpected(std::move(children.error()));
  for (const auto& child : *children) {
    if (child.name == name) return child.id;
  }
  auto made = backend.add_directory(ops::AddDirectory{.parent_id = parent, .name = name});
  if (!made) return std::unexpected(std::move(made.error()));
  return made->id;
}

}  // namespace

RegistrationResult inject_and_register_in_folders(const FileRegistrar& registrar, const std::vector<fs::path>& paths,
                                                  InjectionMethod method, const fs::path& base) {
  // By folder, each group in the order its files came.
  std::map<fs::path, std::vector<fs::path>> groups;
  // The map iterates in path order; this keeps the folders in the order they first appear in
  // `paths`.
  std::vector<fs::path> order;
  for (const auto& path : paths) {
    const fs::path folder = folders_below(path, base);
    auto [group, added] = groups.try_emplace(folder);
    if (added) order.push_back(folder);
    group->second.push_back(path);
  }
  RegistrationResult result;
  for (const auto& folder : order) {
    const auto& files = groups[folder];
    std::string directory = registrar.root_directory_id;
    std::optional<std::string> failure;
    // An empty folder skips this loop, leaving the registrar's own directory. For "a/b", "a" is
    // sought below that directory, then "b" below "a".
    for (const auto& part : folder) {
      const std::string name = part.string();
      auto child = child_directory(registrar.backend, directory, name);
      if (!child) {
        failure = "Failed to create directory " + name + ": " + child.error().display();
        break;
      }
      directory = std::move(*child);
    }
    // The group's files are not touched, but directories already made further up the chain stay.
    if (failure) {
      for (const auto& file : files) result.errors.emplace_back(file, *failure);
      continue;
    }
    // The copy shares the back end and clock; only its target directory differs.
    FileRegistrar here = registrar;
    here.root_directory_id = std::move(directory);
    // Errors therefore end up grouped by folder, not in the order of `paths`.
    merge(result, here.inject_and_register(files, method));
  }
  return result;
}

}  // namespace mw::registration
