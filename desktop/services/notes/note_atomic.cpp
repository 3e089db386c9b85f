/*
 * Writes a note's content or name through database procedures that are told which version the
 * caller expects, and reads a note's current version. Content first passes `text_to_store`, which
 * seals it when the note is encrypted. The parameters are turned into JSON before the operation
 * exists, so each run of it sends the same text, sealing and expected version.
 */
#include <string>
#include <utility>

#include "core/data/json/json.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services {
namespace {

// The procedure call `procedure` with `params`, sent again as it was
// (the content not sealed anew) after a refused session.
SupabaseClientManager::Operation<notes::AtomicUpdateResult> atomic_procedure(SupabaseClientManager& manager,
                                                                             std::string procedure,
                                                                             std::string params) {
  // Built once, outside the operation; `sent_each_run` only sends it.
  auto request = notes::call_procedure<notes::AtomicUpdateResult>(std::move(procedure), std::move(params));
  return sent_each_run(manager, std::move(request));
}

std::string atomic_content_params(std::string id, std::string content, std::int64_t expected_version,
                                  std::string device_id) {
  return json::to_string(notes::AtomicContentParams{.p_note_id = std::move(id),
                                                    .p_content = std::move(content),
                                                    .p_expected_version = expected_version,
                                                    .p_device_id = std::move(device_id)});
}

std::string atomic_name_params(std::string id, std::string name, std::int64_t expected_version, std::string device_id) {
  return json::to_string(notes::AtomicNameParams{.p_note_id = std::move(id),
                                                 .p_name = std::move(name),
                                                 .p_expected_version = expected_version,
                                                 .p_device_id = std::move(device_id)});
}

std::string note_id_params(std::string id) { return json::to_string(notes::NoteIdParams{.p_note_id = std::move(id)}); }

}  // namespace

QCoro::Task<CloudResult<std::string>> NoteService::text_to_store(std::string id, std::string content) {
  // The note's state is looked up before its text goes anywhere. If the lookup fails, the write
  // ends here: without an answer there is no telling whether the text has to be sealed.
  auto encrypted = co_await is_note_encrypted(std::move(id));
  if (!encrypted) co_return std::unexpected(std::move(encrypted.error()));
  if (!*encrypted) co_return std::move(content);
  co_return co_await notes::seal(encryption_, std::move(content));
}

QCoro::Task<CloudResult<notes::AtomicUpdateResult>> NoteService::update_note_content_atomic(
    std::string id, std::string content, std::int64_t expected_version, std::string device_id) {
  // `id` is copied because the parameters need it again. Sealing happens here and not inside the
  // operation, so a repeat cannot produce a different sealed text.
  auto text = co_await text_to_store(id, std::move(content));
  if (!text) co_return std::unexpected(std::move(text.error()));
  auto operation =
      atomic_procedure(manager_, "update_note_content_atomic",
                       atomic_content_params(std::move(id), std::move(*text), expected_version, std::move(device_id)));
  // Not run through `with_retry`: if a write expecting version 7 went through but its answer was
  // lost, the note may already stand at 8, and a repeat that still expects 7 could look like
  // another device's change.
  co_return co_await manager_.with_valid_session<notes::AtomicUpdateResult>(std::move(operation));
}

QCoro::Task<CloudResult<notes::AtomicUpdateResult>> NoteService::update_note_name_atomic(std::string id,
                                                                                         std::string name,
                                                                                         std::int64_t expected_version,
                                                                                         std::string device_id) {
  // The name is sent as given; only content goes through `text_to_store`.
  auto operation =
      atomic_procedure(manager_, "update_note_name_atomic",
                       atomic_name_params(std::move(id), std::move(name), expected_version, std::move(device_id)));
  co_return co_await manager_.with_valid_session<notes::AtomicUpdateResult>(std::move(operation));
}

QCoro::Task<CloudResult<std::int64_t>> NoteService::fetch_note_version(std::string id) {
  // The procedure answers with a bare number, not a row, so it is decoded straight into an
  // integer.
  auto request = notes::call_procedure<std::int64_t>("get_note_version", note_id_params(std::move(id)));
  co_return co_await manager_.on_client<std::int64_t>(std::move(request));
}

}  // namespace mw::services
