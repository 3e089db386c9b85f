#pragma once

// The display fields of a tag or a workspace in the cloud, changed with one
// update of its row: the name always, the other fields only when given (an
// absent one keeps its stored value; an empty text is written), and the
// time of the change. Sent through the retry wrapper (three more runs after
// network failures), each run through the session wrapper; an update is
// safe to send twice.

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "desktop/services/client_manager.hpp"
#include "desktop/services/notes/tag_service.hpp"

namespace mw::services {

// `TagService::update_tag` is the tag's half.
class WorkspaceService {
 public:
  explicit WorkspaceService(SupabaseClientManager& manager) : manager_(manager) {}

  [[nodiscard]] QCoro::Task<CloudResult<void>> update_workspace(std::string id, std::string name,
                                                                std::optional<std::string> description,
                                                                std::optional<std::string> color,
                                                                std::optional<std::string> icon);

 private:
  SupabaseClientManager& manager_;
};

}  // namespace mw::services
