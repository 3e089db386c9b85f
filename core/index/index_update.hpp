#pragma once

// What the indexer reports after applying file-system events: one
// `IndexUpdate` per change, for the sync daemon to upload and the terminal
// UI to show. Plain values that own their paths and texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace mw::index {

// Which list of a configuration named a missing path.
enum class OrphanedPathKind { Root, File, TrackedDirectory };

// A configuration entry that names a path that does not exist.
struct OrphanedPath {
  // The entry expanded and made absolute against the configuration's
  // directory.
  std::filesystem::path path;
  std::filesystem::path config_path;
  OrphanedPathKind kind = OrphanedPathKind::Root;
  bool operator==(const OrphanedPath&) const = default;
};

namespace update {
struct FileAdded {
  std::filesystem::path path;
  bool operator==(const FileAdded&) const = default;
};
struct FileUpdated {
  std::filesystem::path path;
  bool operator==(const FileUpdated&) const = default;
};
struct FileRemoved {
  std::filesystem::path path;
  bool operator==(const FileRemoved&) const = default;
};
struct FileRenamed {
  std::filesystem::path from;
  std::filesystem::path to;
  bool operator==(const FileRenamed&) const = default;
};
struct DirectoryRenamed {
  std::filesystem::path from;
  std::filesystem::path to;
  std::uint64_t files_updated = 0;
  bool operator==(const DirectoryRenamed&) const = default;
};
struct ConfigLoaded {
  std::filesystem::path path;
  std::uint64_t file_count = 0;
  bool operator==(const ConfigLoaded&) const = default;
};
struct ConfigRemoved {
  std::filesystem::path path;
  bool operator==(const ConfigRemoved&) const = default;
};
// An event that was not applied; an empty path concerns no particular file.
struct IndexError {
  std::filesystem::path path;
  std::string error;
  bool operator==(const IndexError&) const = default;
};
// The file now owns `id`, which `displaced_path` owned before.
struct DuplicateId {
  std::filesystem::path path;
  std::filesystem::path displaced_path;
  std::string id;
  bool operator==(const DuplicateId&) const = default;
};
// An indexed file that no longer indexes and left the index.
struct ParseError {
  std::filesystem::path path;
  std::string error;
  bool operator==(const ParseError&) const = default;
};
struct OrphanedPaths {
  std::vector<OrphanedPath> paths;
  bool operator==(const OrphanedPaths&) const = default;
};
struct InvalidIdReplaced {
  std::filesystem::path path;
  std::string invalid_id;
  std::string generated_id;
  bool operator==(const InvalidIdReplaced&) const = default;
};
struct BinaryFile {
  std::filesystem::path path;
  std::string reason;
  bool operator==(const BinaryFile&) const = default;
};
// Not produced by the indexer; a front end reports mirror re-pointing with
// it.
struct MirrorSourceRenamed {
  std::filesystem::path from;
  std::filesystem::path to;
  std::uint64_t mirrors_updated = 0;
  bool operator==(const MirrorSourceRenamed&) const = default;
};
}  // namespace update

using IndexUpdate =
    std::variant<update::FileAdded, update::FileUpdated, update::FileRemoved, update::FileRenamed,
                 update::DirectoryRenamed, update::ConfigLoaded, update::ConfigRemoved, update::IndexError,
                 update::DuplicateId, update::ParseError, update::OrphanedPaths, update::InvalidIdReplaced,
                 update::BinaryFile, update::MirrorSourceRenamed>;

}  // namespace mw::index
