/*
 * Binds the service to the three borrowed objects it keeps as references and passes the name rule
 * on to the shared check.
 */
#include "desktop/services/notes/note_service.hpp"

#include "desktop/services/notes/note_support.hpp"

namespace mw::services {

NoteService::NoteService(SupabaseClientManager& manager, EncryptionService& encryption, const CurrentDevice& device)
    : manager_(manager), encryption_(encryption), device_(device) {}

std::expected<void, models::MarblewickError> NoteService::validate_name(std::string_view name) {
  return notes::check_name(name);
}

}  // namespace mw::services
