#include "core/merge/three_way_merge.hpp"

#include <memory>

#include "core/git/libgit2.hpp"
#include "core/merge/auto_merge.hpp"

namespace mw::merge {

namespace {

git_merge_file_input input_of(const std::string& text) {
  git_merge_file_input input;
  git_merge_file_input_init(&input, GIT_MERGE_FILE_INPUT_VERSION);
  // libgit2 reads `size` bytes; c_str() keeps the pointer valid for empty texts.
  input.ptr = text.c_str();
  input.size = text.size();
  return input;
}

struct ResultFree {
  void operator()(git_merge_file_result* result) const {
    git_merge_file_result_free(result);
    delete result;
  }
};

}  // namespace

Result<std::string> three_way_merge(std::string_view base, std::string_view local, std::string_view remote) {
  const std::string b = normalize_line_endings(base);
  const std::string l = normalize_line_endings(local);
  const std::string r = normalize_line_endings(remote);

  // An empty base is what a conflict holds when its snapshot could not be
  // read; merging against it would treat both sides as wholly new text.
  if (b.empty()) {
    if (l == r) return l;
    return std::unexpected(Error::merge_conflict(std::string(no_common_ancestor_message)));
  }

  // A side left as the ancestor was takes the other whole; the engine
  // would call a text holding a NUL byte binary and refuse even that.
  if (l == b || l == r) return r;
  if (r == b) return l;
  git::ensure_libgit2();
  const git_merge_file_input ancestor = input_of(b);
  const git_merge_file_input ours = input_of(l);
  const git_merge_file_input theirs = input_of(r);
  git_merge_file_options options;
  git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);

  std::unique_ptr<git_merge_file_result, ResultFree> merged(new git_merge_file_result{});
  if (git_merge_file(merged.get(), &ancestor, &ours, &theirs, &options) != 0) {
    return std::unexpected(Error::git(git::last_error_message("three-way merge failed")));
  }
  // The flag, not a search for markers, decides: a note may hold marker-like
  // lines of its own.
  if (merged->automergeable == 0) {
    return std::unexpected(Error::merge_conflict(std::string(overlap_message)));
  }
  if (merged->ptr == nullptr || merged->len == 0) return std::string();
  return std::string(merged->ptr, merged->len);
}

}  // namespace mw::merge
