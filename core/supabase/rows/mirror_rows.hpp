#pragma once

// Rows of the hosted "file_mirrors" table and the bodies that write them.
// A row is read from an object only; its paths are whatever the writer of
// the row stored, on any device of the user.

#include <optional>
#include <string>

#include "core/data/json/describe.hpp"
#include "core/data/mirror.hpp"

namespace mw::supabase {

// A row holds the record's fields as they are, so it is read as one.
using FileMirrorRow = FileMirror;

struct InsertFileMirrorRequest {
  std::string id;
  std::string user_id;
  std::string source_path;
  std::string target_path;
  bool enabled = true;
  std::string created_at;
  std::string updated_at;

  bool operator==(const InsertFileMirrorRequest&) const = default;
};
MW_OBJECT_RECORD(InsertFileMirrorRequest,
                 MW_FIELD(id),
                 MW_FIELD(user_id),
                 MW_FIELD(source_path),
                 MW_FIELD(target_path),
                 MW_FIELD(enabled),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at));

// What is not given is left out.
struct UpdateMirrorRequest {
  std::optional<bool> enabled;
  std::optional<std::string> target_path;
  std::string updated_at;

  bool operator==(const UpdateMirrorRequest&) const = default;
};
MW_OBJECT_RECORD(UpdateMirrorRequest,
                 MW_FIELD(enabled, json::skip_if_none),
                 MW_FIELD(target_path, json::skip_if_none),
                 MW_FIELD(updated_at));

// A copy's outcome: success clears the error ("last_error" written as
// null), a failure keeps the last success's time.
struct UpdateSynced {
  std::string last_synced;
  std::optional<std::string> last_error;
  std::string updated_at;

  bool operator==(const UpdateSynced&) const = default;
};
MW_OBJECT_RECORD(UpdateSynced,
                 MW_FIELD(last_synced),
                 MW_FIELD(last_error),
                 MW_FIELD(updated_at));

struct UpdateMirrorError {
  std::string last_error;
  std::string updated_at;

  bool operator==(const UpdateMirrorError&) const = default;
};
MW_OBJECT_RECORD(UpdateMirrorError,
                 MW_FIELD(last_error),
                 MW_FIELD(updated_at));

}  // namespace mw::supabase
