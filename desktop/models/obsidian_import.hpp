#pragma once

// Importing an Obsidian vault: the probe of a folder, the scan's options and
// the files it finds, the import's options and its outcome. Plain values
// without a JSON form; the import window holds them and chooses their
// starting values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mw::models {

struct VaultInfo {
  std::string path;
  bool is_valid = false;
  std::int64_t file_count = 0;
  std::int64_t folder_count = 0;
  std::optional<std::string> error;

  friend bool operator==(const VaultInfo&, const VaultInfo&) = default;
};

struct ObsidianScanOptions {
  std::vector<std::string> extensions;  // without the dot
  std::vector<std::string> exclude_patterns;
  std::uint64_t max_file_size = 0;
  std::uint32_t preview_length = 0;

  friend bool operator==(const ObsidianScanOptions&, const ObsidianScanOptions&) = default;
};

struct ObsidianFile {
  std::string path;
  std::string relative_path;
  std::uint64_t size_bytes = 0;
  std::string preview;
  std::int64_t wiki_link_count = 0;
  std::int64_t embed_count = 0;
  bool has_comments = false;
  bool has_callouts = false;
  bool has_marblewick_meta = false;

  [[nodiscard]] const std::string& id() const noexcept { return path; }
  // Whole bytes up to 1023, then whole KB (1024 bytes) up to 1023 KB, then
  // whole MB however large: "1023 B", "1 KB", "10240 MB".
  [[nodiscard]] std::string formatted_size() const;
  [[nodiscard]] bool needs_conversion() const noexcept { return wiki_link_count > 0 || embed_count > 0; }

  friend bool operator==(const ObsidianFile&, const ObsidianFile&) = default;
};

struct ObsidianImportOptions {
  bool convert_wiki_links = false;
  bool preserve_structure = false;
  bool in_place = false;

  friend bool operator==(const ObsidianImportOptions&, const ObsidianImportOptions&) = default;
};

struct ImportError {
  std::string file_path;
  std::string message;

  friend bool operator==(const ImportError&, const ImportError&) = default;
};

struct ImportWarning {
  std::string file_path;
  std::string message;

  friend bool operator==(const ImportWarning&, const ImportWarning&) = default;
};

struct ObsidianImportResult {
  std::int64_t success_count = 0;
  std::int64_t warning_count = 0;
  std::vector<ImportError> errors;
  std::vector<ImportWarning> warnings;
  std::int64_t links_converted = 0;
  std::int64_t embeds_converted = 0;

  // Warnings alone do not spoil a success.
  [[nodiscard]] bool is_success() const noexcept { return errors.empty(); }
  [[nodiscard]] bool has_conversions() const noexcept { return links_converted > 0 || embeds_converted > 0; }

  friend bool operator==(const ObsidianImportResult&, const ObsidianImportResult&) = default;
};

}  // namespace mw::models
