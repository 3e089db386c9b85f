#pragma once

// Checks of the paths and git names that users, agents and configuration
// hand to the core before it opens, creates or runs anything with them, and
// the lexical path helpers those checks are built on.
//
// Every refusal is `Error::security` with a fixed message; paths inside a
// message are shown with undecodable bytes replaced by U+FFFD, operating-
// system errors as "<description> (os error N)". Nothing here writes to the
// file system or keeps state; every function may run on any thread. The
// path checks see the file system at the moment of the call only: a file
// created or replaced by a link afterwards is not seen.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/symlinks.hpp"

namespace mw::security {

// ---- lexical helpers -------------------------------------------------------
// These read a path text by its components alone, never the file system:
// "/" at the start is the root; repeated "/" and "." components after the
// first are skipped; a leading "." of a relative path is the current
// directory; ".." is the parent directory; everything else is a name. Results
// are views into the argument.

// The path without its last component, where that component is a name, "."
// or "..": "a/b/" gives "a", "/a" gives "/", "./a" gives ".", "a", "." and
// ".." give "". Nothing for the root and for a path without components ("").
[[nodiscard]] std::optional<std::string_view> lexical_parent(std::string_view path) noexcept;

// The last component when it is a name: "a/b/" and "a/b/." give "b"; nothing
// for "..", ".", "/" and "".
[[nodiscard]] std::optional<std::string_view> lexical_file_name(std::string_view path) noexcept;

// The file name up to its last dot: "a.tar.gz" gives "a.tar", "file." gives
// "file". A name without a dot, or whose only dot is its first character
// (".notes"), is its own stem. Nothing when there is no file name.
[[nodiscard]] std::optional<std::string_view> lexical_stem(std::string_view path) noexcept;

// The text after the file name's last dot: "a.tar.gz" gives "gz", "file."
// gives "". Nothing for a name without a dot, for one whose only dot is its
// first character (".notes"), and when there is no file name.
[[nodiscard]] std::optional<std::string_view> lexical_extension(std::string_view path) noexcept;

// The text without the characters of the Unicode White_Space property at
// either end, at its start only, or at its end only. Ill-formed UTF-8 is no
// white space and stops the trimming.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_leading_white_space(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_trailing_white_space(std::string_view text) noexcept;

// ---- paths -----------------------------------------------------------------

// Turns a user's path text into the path to open, also when the file does
// not exist yet. Refuses a text holding U+0000 ("path contains null byte") or
// only white space ("path is empty"); otherwise the untrimmed text is used.
// An existing path (following links) comes back canonical: absolute, every
// link resolved, no "." or ".." left. A missing one comes back as its
// canonical lexical parent joined with its last name; a bare relative name
// comes back unchanged. Further refusals: "failed to canonicalize path: <os
// error>", "path has no parent directory", "parent directory does not
// exist: <parent>", "failed to canonicalize parent: <os error>" and "path has
// no file name" (a missing path ending in "..").
[[nodiscard]] Result<std::filesystem::path> validate_path(std::string_view path);

// `path` made absolute against the working directory and lexically normal,
// without a trailing separator ("docs/./a/" from /w is "/w/docs/a"); links
// are not resolved and nothing need exist. Without a working directory the
// path comes back only normal.
[[nodiscard]] std::filesystem::path absolute_normal(const std::filesystem::path& path);
// `path` itself where absolute_normal would give it back unchanged (an
// absolute path with no empty, "." or ".." component and no trailing
// slash), else its absolute_normal form, kept in `scratch`. For folders
// looked at on every request, which are mostly written so already.
[[nodiscard]] const std::filesystem::path& absolute_normal_in(const std::filesystem::path& path,
                                                              std::filesystem::path& scratch);

// validate_path, whose refusals come back unchanged, and then the result's
// lexical parent must be a directory (following links): "file path has no
// parent directory" for the root, "parent is not a directory: <parent>" when
// the parent is anything else or cannot be read. A bare relative name passes.
[[nodiscard]] Result<std::filesystem::path> validate_file_path(std::string_view path);

// ---- git names -------------------------------------------------------------

// The name trimmed of white space, which must be non-empty ("git remote name
// is empty"), must not start with "-", where git would read it as an option
// ("git remote name cannot start with '-'"), and must hold only alphanumeric
// characters (Unicode Alphabetic or numeric), "-" and "_" ("git remote name
// contains invalid characters (use alphanumeric, underscore, or hyphen)").
[[nodiscard]] Result<std::string> validate_git_remote(std::string_view name);

// The name trimmed of white space, refused, checked in this order, when it
// is empty ("git branch name is empty"); starts with "-" or "." ("git branch
// name cannot start with '-' or '.'"); ends with "/" or its last component
// has the extension "lock" in any ASCII letter case ("git branch name cannot
// end with '/' or '.lock'"); contains "..", "@{" or a backslash ("git branch
// name contains invalid sequence"); or contains a control character (U+0000
// to U+001F, U+007F to U+009F), a space or ill-formed UTF-8 ("git branch
// name contains invalid characters"). Everything else passes, "~", "^", ":",
// "?", "*" and "[" included.
[[nodiscard]] Result<std::string> validate_git_branch(std::string_view name);

}  // namespace mw::security
