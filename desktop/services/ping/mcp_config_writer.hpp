#pragma once

// The agent-ping tool's configuration file, ".config/marblewick-ping/
// config.toml" below a home directory: one key at a time is set, every other
// line stays as it was. The tool and its dialogs read the file; nothing here
// does beyond what an edit needs.
//
// The file is edited as lines of a TOML subset: table headers "[name]", key
// lines "key = value", and anything else, which is kept. Lines are split at
// every line break (CR LF as one, LF, CR, VT, FF, U+0085, U+2028, U+2029),
// and each line keeps the break it had; a new line ends as the file's first
// LF or CR LF does (LF in a file without one), and a final break is there
// only when the file had one.
//
// Qt-free; no lock is taken. Calls for one file must not overlap (the only
// caller is the GUI thread); another program writing the file at the same
// time is not coordinated and the later replacement wins.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::services::ping {

class McpConfigWriter {
 public:
  // The file ".config/marblewick-ping/config.toml" below `home_directory`.
  explicit McpConfigWriter(std::filesystem::path home_directory);

  [[nodiscard]] const std::filesystem::path& config_path() const noexcept;

  // Sets one key: "table.key" (split at the first dot after any leading
  // dots; a second dot stays in the key) inside "[table]", otherwise the
  // whole text as a top-level key. The first matching key line is replaced
  // by an unindented "key = value" line (value as format_value gives it); a
  // missing key is inserted at the end of its table (just before the next
  // header), a missing table appended after one empty line, a missing
  // top-level key put first.
  //
  // Creates the directory as needed, then replaces the file atomically with
  // mode 0600 (security::atomic_write). Refused, leaving the file as it was:
  //   Validation "key ..."/"value ..."  an empty key, a key holding a line
  //                                     break or control character, or a
  //                                     key or value that is not UTF-8;
  //   Security  "path is a symbolic link: {path}"   the file is a link;
  //   FileRead  ...                     a file that cannot be read, is not
  //                                     a regular file or is not UTF-8 (its
  //                                     other settings would be lost);
  //   FileWrite ...                     the directory or the file could not
  //                                     be written.
  [[nodiscard]] Result<void> set_value(std::string_view key, std::string_view value) const;

  // "true" and "false" bare; a text that C's strtod in the C locale would
  // consume whole, not starting with white space, bare as a number; any
  // other text as a TOML basic string.
  [[nodiscard]] static std::string format_value(std::string_view value);

 private:
  std::filesystem::path config_directory_;
  std::filesystem::path config_path_;
};

}  // namespace mw::services::ping
