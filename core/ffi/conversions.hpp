#pragma once

// The core's records as the boundary carries them. The conversions only
// move values: no text is reformatted, times stay the texts they were.

#include "core/daemon/error_log.hpp"
#include "core/data/conflict.hpp"
#include "core/data/device.hpp"
#include "core/data/mirror.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/data/tag.hpp"
#include "core/data/team.hpp"
#include "core/data/user_settings.hpp"
#include "core/data/version.hpp"
#include "core/error/error.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/ffi/core_conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/records.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace mw::ffi {

// What the table does not describe, by hand (conversions.cpp); the rest
// comes from the table (core_conversions.hpp).
[[nodiscard]] FfiUpdateResult to_ffi(UpdateResult result);
[[nodiscard]] FfiUpdateCheckResult to_ffi(UpdateCheckResult result);
// Paths as texts with undecodable bytes replaced; counters copied.
[[nodiscard]] FfiRegistrationResult to_ffi(RegistrationResult result);
// Paths as texts; counts above 32 bits held at the largest 32-bit value.
[[nodiscard]] FfiVaultInfo to_ffi(obsidian::VaultInfo info);
[[nodiscard]] FfiObsidianFile to_ffi(obsidian::ObsidianFile file);
[[nodiscard]] FfiImportResult to_ffi(obsidian::ImportResult result);
[[nodiscard]] FfiMirrorPathStatus to_ffi(MirrorPathStatus status);

// A list of records, in the order given.
template <class Record>
auto to_ffi(std::vector<Record> records) {
  std::vector<decltype(to_ffi(std::declval<Record>()))> converted;
  converted.reserve(records.size());
  for (Record& record : records) converted.push_back(to_ffi(std::move(record)));
  return converted;
}

// A record that may be absent, converted when it is there.
template <class Record>
auto to_ffi(std::optional<Record> record) -> std::optional<decltype(to_ffi(std::move(*record)))> {
  if (!record) return std::nullopt;
  return to_ffi(std::move(*record));
}

// The same for what the application hands back.
template <class Record>
auto from_ffi(std::optional<Record> record) -> std::optional<decltype(from_ffi(std::move(*record)))> {
  if (!record) return std::nullopt;
  return from_ffi(std::move(*record));
}

// A core result holding records, as the boundary answers it: the records
// converted, or the error.
template <class T>
CallOutcome converted_outcome(Result<T> result) {
  if (!result) return CallOutcome::failed(FfiError::from(result.error()));
  auto converted = to_ffi(std::move(*result));
  return outcome_of(std::expected<decltype(converted), FfiError>(std::move(converted)));
}

}  // namespace mw::ffi
