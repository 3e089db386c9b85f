#pragma once

// The user's tags in Marblewick Cloud (the "tags" table) and which notes
// carry them ("note_tags"). The application keeps its tags through the
// core; this is the cloud's view of them.
//
// Every operation builds its requests afresh with the client the manager
// holds (notInitialized without one) and returns the models, never the
// rows. Reads and writes that may land twice harmlessly run through the
// manager's `with_retry` (a refused session repaired once, network
// failures tried again after 1, 2 and 4 s); creating a tag is repaired
// but never sent again after a network failure, since the first insert
// may have landed; the two quick lookups are sent once. Which rows a
// request sees and may change is the backend's to decide: no request names
// the user.
//
// The service keeps nothing between calls. Use it on the GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/labels.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

class TagService {
 public:
  // The most tags one note may carry: the core's own limit, which the
  // services may not include (the tests hold the two equal).
  static const std::uint64_t max_tags_per_note;

  // Outlives the service.
  explicit TagService(SupabaseClientManager& manager);

  // Every tag, by name.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Tag>>> fetch_tags();
  // A fetch error of "tag" when there is no such tag.
  [[nodiscard]] QCoro::Task<CloudResult<models::Tag>> fetch_tag(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> tag_exists(std::string id);
  // A tag whose name is `name` with letter case ignored; the name is taken
  // literally, so "%" finds only a tag named "%". Of several, the first
  // the backend gives.
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::Tag>>> fetch_tag_named(std::string name);

  // The name must pass the tag name rule (letters, digits, "-" and "_");
  // a refusal is a validation error and nothing is sent. A failed insert
  // is a write error of "tag" "create".
  [[nodiscard]] QCoro::Task<CloudResult<models::Tag>> create_tag(std::string name, std::optional<std::string> color,
                                                                 std::optional<std::string> icon);
  // Sets the name and, where given, the colour and icon (what is not given
  // stays as stored; an empty text is written) with the time of each run;
  // the description stays. An id no row has changes nothing and is no
  // failure. Defined with the workspace update (label_updates.cpp), whose
  // request it shares.
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_tag(std::string id, std::string name,
                                                          std::optional<std::string> color,
                                                          std::optional<std::string> icon);
  // Only the tag's row: what becomes of its notes' links is the backend's.
  // A tag already gone is no failure.
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_tag(std::string id);

  // The note's tags in the backend's order; a link whose tag cannot be
  // read yields nothing.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Tag>>> fetch_tags_for_note(std::string note_id);
  // Attaches the tag unless it already is; refused with the validation
  // error "Cannot add more than 50 tags to a note." when the note carries
  // `max_tags_per_note` others. The count and the write are two requests:
  // two attachments at once may both pass the count.
  [[nodiscard]] QCoro::Task<CloudResult<void>> add_tag(std::string note_id, std::string tag_id);
  // A tag that is not attached is no failure.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_tag(std::string note_id, std::string tag_id);
  // Each note that carries tags, once, with its tags in the backend's row
  // order; notes in the order first seen. A link whose tag did not come
  // with it fails the whole list.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::NoteTagAssociation>>> fetch_all_note_tags();

 private:
  SupabaseClientManager& manager_;
};

}  // namespace mw::services
