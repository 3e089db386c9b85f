#pragma once

// The steps every way of registering a file shares, for the registrar's
// own sources.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/registration/file_registrar.hpp"

namespace mw::registration {

// A device id is known and not empty.
[[nodiscard]] bool has_device(const FileRegistrar& registrar);

// Maps the file to the note on this device; `has_device` must hold.
[[nodiscard]] Result<void> map_to_this_device(const FileRegistrar& registrar, std::string_view note_id,
                                              const std::filesystem::path& path);

void add_error(RegistrationResult& result, const std::filesystem::path& path, std::string message);

// The back end refused an id because a note already holds it.
[[nodiscard]] bool id_is_taken(const Error& error);

// Whether the note holding `note_id` is this very file on this device, so
// that the taken id is the file's own registration and no second note is
// due.
[[nodiscard]] bool registered_as_this_file(const FileRegistrar& registrar, const std::string& note_id,
                                           const std::filesystem::path& path);

// The text's alias, workspaces and tags onto the note; a text that does not
// parse is passed over and a failure logged.
void apply_metadata(CoreBackend& backend, const std::filesystem::path& path, std::string_view note_id,
                    std::string_view text);

}  // namespace mw::registration
