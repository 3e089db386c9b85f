/*
 * Builds a handler that records the incoming report and gives a canned answer, and the JSON object
 * such an answer can carry.
 */
#include "tests/support/cloud/functions_bug_report.hpp"

namespace mw::test::cloud {

Handler bug_report_answering(int status, std::optional<nlohmann::ordered_json> body) {
  return [status, body = std::move(body)](const Call& call) -> Statement {
    // A body that is not a JSON object goes unrecorded but still gets the same answer.
    if (auto report = json_object_body(call.request)) call.emulator.record_bug_report(std::move(*report));
    return {body ? Reply::json(status, *body) : Reply::empty(status), {}};
  };
}

nlohmann::ordered_json bug_report_reply(bool success, std::optional<std::string> error) {
  nlohmann::ordered_json reply;
  reply["success"] = success;
  if (error) reply["error"] = *error;
  return reply;
}

}  // namespace mw::test::cloud
