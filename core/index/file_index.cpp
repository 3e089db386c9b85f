/*
 * Keeps four maps in step: entries by normalized path text, the owning path of each id, and the
 * path sets of each workspace and tag name. Storing an entry first undoes what the previous entry
 * at that path left in the other maps, then writes the new one. Removal undoes the same traces,
 * and a rename is a removal followed by a store. No locking happens here, so a caller has to hold
 * the write lock across a whole change.
 */
#include "core/index/file_index.hpp"

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

namespace mw {

namespace {

std::string normalized(const std::filesystem::path& path) { return security::normalize_path_unicode(path); }

// Paths compare component by component, so "a//b" and "a/b" are one owner.
bool same_path(const std::filesystem::path& left, const std::string& right) {
  return left == std::filesystem::path(right);
}

void add_to_sets(std::unordered_map<std::string, FileIndex::PathSet>& sets, const AssignmentMap& names,
                 const std::string& path) {
  // Indexing with [] creates the set the first time a name appears.
  for (const auto& [name, sources] : names) sets[name].insert(path);
}

void remove_from_sets(std::unordered_map<std::string, FileIndex::PathSet>& sets, const AssignmentMap& names,
                      const std::string& path) {
  for (const auto& [name, sources] : names) {
    // Looks up with find, because [] would add an empty set for a name already pruned.
    if (auto found = sets.find(name); found != sets.end()) found->second.erase(path);
  }
}

void erase_empty(std::unordered_map<std::string, FileIndex::PathSet>& sets) {
  std::erase_if(sets, [](const auto& item) { return item.second.empty(); });
}

}  // namespace

StableId StableId::generate(std::chrono::system_clock::time_point now) {
  return StableId{Generated{security::generate_uuid_v7(now)}};
}

const std::string& StableId::as_str() const noexcept {
  if (const auto* declared = std::get_if<Declared>(&value)) return declared->text;
  return std::get<Generated>(value).uuid;
}

std::optional<DisplacedId> FileIndex::upsert(IndexEntry entry) {
  const std::string id = entry.stable_id.as_str();
  const std::string path = normalized(entry.path);

  std::optional<DisplacedId> displaced;
  // Read before by_id_ is overwritten below. If a.md owns X and b.md arrives with X, the result
  // names a.md and X then maps to b.md.
  if (auto owner = by_id_.find(id); owner != by_id_.end() && !same_path(owner->second, path)) {
    displaced = DisplacedId{.displaced_path = owner->second, .id = id};
  }

  // Old names go before new ones are added: going from tags {x, y} to {y, z}, the reverse order
  // would take the path out of y again.
  if (auto old = by_path_.extract(path)) {
    const IndexEntry& previous = old.mapped();
    if (previous.stable_id.as_str() != id) release_id(previous.stable_id.as_str(), path);
    remove_from_secondary_indices(path, previous);
  }

  entry.path = path;
  entry.indexed_at = clock_->wall_now();
  add_to_sets(by_workspace_, entry.metadata.workspace_assignments, path);
  add_to_sets(by_tag_, entry.metadata.tag_assignments, path);
  by_id_.insert_or_assign(id, std::filesystem::path(path));
  // Moves the entry last, since the steps above still read its assignments.
  by_path_.insert_or_assign(path, std::move(entry));
  return displaced;
}

std::optional<IndexEntry> FileIndex::remove(const std::filesystem::path& path) {
  const std::string key = normalized(path);
  auto old = by_path_.extract(key);
  if (!old) return std::nullopt;
  IndexEntry entry = std::move(old.mapped());
  release_id(entry.stable_id.as_str(), key);
  remove_from_secondary_indices(key, entry);
  return entry;
}

Result<void> FileIndex::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto entry = remove(from);
  // Nothing has been changed yet when the entry is not found.
  if (!entry) return std::unexpected(Error::index(fmt::format("cannot rename: {} not in index", display_path(from))));
  entry->path = to;
  entry->indexed_at = clock_->wall_now();
  // Moving a file is no new claim on its id, so a takeover here goes unreported.
  static_cast<void>(upsert(std::move(*entry)));
  return {};
}

bool FileIndex::contains(const std::filesystem::path& path) const { return by_path_.contains(normalized(path)); }

void FileIndex::prune_empty_sets() {
  erase_empty(by_workspace_);
  erase_empty(by_tag_);
}

void FileIndex::remove_from_secondary_indices(const std::string& path, const IndexEntry& entry) {
  remove_from_sets(by_workspace_, entry.metadata.workspace_assignments, path);
  remove_from_sets(by_tag_, entry.metadata.tag_assignments, path);
}

void FileIndex::release_id(const std::string& id, const std::string& path) {
  // Without the owner check, removing a displaced file would make the id's new owner unfindable by
  // id.
  if (auto owner = by_id_.find(id); owner != by_id_.end() && same_path(owner->second, path)) by_id_.erase(owner);
}

}  // namespace mw
