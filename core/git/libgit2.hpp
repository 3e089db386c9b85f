#pragma once

// What every user of libgit2 in the core shares: the one-time library
// set-up, owners that free its objects, and its last error as text.

#include <git2.h>

#include <memory>
#include <string>
#include <string_view>

namespace mw::git {

// libgit2 keeps global state; it is set up once and kept for the process.
void ensure_libgit2();

// The message of the last libgit2 failure on this thread, or `fallback`.
[[nodiscard]] std::string last_error_message(std::string_view fallback = "unknown git error");

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const noexcept { Free(object); }
};

using RepositoryPtr = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using ConfigPtr = std::unique_ptr<git_config, Freer<git_config, git_config_free>>;
using ReferencePtr = std::unique_ptr<git_reference, Freer<git_reference, git_reference_free>>;
using CommitPtr = std::unique_ptr<git_commit, Freer<git_commit, git_commit_free>>;
using TreePtr = std::unique_ptr<git_tree, Freer<git_tree, git_tree_free>>;
using TreeBuilderPtr = std::unique_ptr<git_treebuilder, Freer<git_treebuilder, git_treebuilder_free>>;
using BlobPtr = std::unique_ptr<git_blob, Freer<git_blob, git_blob_free>>;
using IndexPtr = std::unique_ptr<git_index, Freer<git_index, git_index_free>>;
using SignaturePtr = std::unique_ptr<git_signature, Freer<git_signature, git_signature_free>>;

}  // namespace mw::git
