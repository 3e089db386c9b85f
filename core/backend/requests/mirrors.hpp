#pragma once

// The requests of one family of the operation set:
// one-way file mirrors.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// creates a one-way mirror of a file
struct CreateMirror {
  using Result = FileMirror;
  std::string source_path;
  std::string target_path;

  bool operator==(const CreateMirror&) const = default;
};
MW_RECORD_NAMED(CreateMirror, "variant ProxyRequest::CreateMirror",
                MW_FIELD(source_path),
                MW_FIELD(target_path));

// all mirrors
struct FetchMirrors {
  using Result = std::vector<FileMirror>;

  bool operator==(const FetchMirrors&) const = default;
};

// the mirrors of one source file
struct FetchSourceMirrors {
  using Result = std::vector<FileMirror>;
  std::string source_path;

  bool operator==(const FetchSourceMirrors&) const = default;
};
MW_RECORD_NAMED(FetchSourceMirrors, "variant ProxyRequest::FetchSourceMirrors",
                MW_FIELD(source_path));

// one mirror
struct FetchMirror {
  using Result = FileMirror;
  std::string mirror_id;

  bool operator==(const FetchMirror&) const = default;
};
MW_RECORD_NAMED(FetchMirror, "variant ProxyRequest::FetchMirror",
                MW_FIELD(mirror_id));

// changes the fields that are given and answers the mirror
struct UpdateMirror {
  using Result = FileMirror;
  std::string mirror_id;
  std::optional<bool> enabled;
  std::optional<std::string> target_path;

  bool operator==(const UpdateMirror&) const = default;
};
MW_RECORD_NAMED(UpdateMirror, "variant ProxyRequest::UpdateMirror",
                MW_FIELD(mirror_id),
                MW_FIELD(enabled),
                MW_FIELD(target_path));

// removes a mirror and, when asked, its target file
struct RemoveMirror {
  using Result = void;
  std::string mirror_id;
  bool delete_target = false;

  bool operator==(const RemoveMirror&) const = default;
};
MW_RECORD_NAMED(RemoveMirror, "variant ProxyRequest::RemoveMirror",
                MW_FIELD(mirror_id),
                MW_FIELD(delete_target));

// copies one mirror now
struct SyncMirror {
  using Result = MirrorSyncResult;
  std::string mirror_id;

  bool operator==(const SyncMirror&) const = default;
};
MW_RECORD_NAMED(SyncMirror, "variant ProxyRequest::SyncMirror",
                MW_FIELD(mirror_id));

// copies every mirror of one source file
struct SyncSourceMirrors {
  using Result = std::vector<MirrorSyncResult>;
  std::string source_path;

  bool operator==(const SyncSourceMirrors&) const = default;
};
MW_RECORD_NAMED(SyncSourceMirrors, "variant ProxyRequest::SyncSourceMirrors",
                MW_FIELD(source_path));

// copies every mirror
struct SyncAllMirrors {
  using Result = std::vector<MirrorSyncResult>;

  bool operator==(const SyncAllMirrors&) const = default;
};

// whether a path is a mirror source, a mirror target or neither
struct GetMirrorStatusForPath {
  using Result = MirrorPathStatus;
  std::string path;

  bool operator==(const GetMirrorStatusForPath&) const = default;
};
MW_RECORD_NAMED(GetMirrorStatusForPath, "variant ProxyRequest::GetMirrorStatusForPath",
                MW_FIELD(path));

}  // namespace mw::ops
