/*
 * Builds the JSON body of a notification creation and hands reply texts to the generic JSON
 * reader. Encoding is written out by hand so that an absent member is left out of the body;
 * decoding rests on the field lists declared beside the records.
 */
#include "ping/notifications.hpp"

#include <nlohmann/json.hpp>

#include "core/data/json/json.hpp"

namespace mw::ping {

std::string create_notification_request(std::string_view message,
                                        const std::optional<std::vector<std::string>>& options,
                                        const std::optional<RichParams>& rich) {
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // keys sent.
  nlohmann::ordered_json body;
  body["message"] = message;
  // A present but empty list is still sent, as []; a missing one leaves the key out.
  if (options) body["options"] = *options;
  if (rich) {
    if (rich->input_type) body["input_type"] = to_text(*rich->input_type);
    if (rich->title) body["title"] = *rich->title;
    if (rich->descriptions) body["descriptions"] = *rich->descriptions;
    if (rich->default_selection) body["default_selection"] = *rich->default_selection;
    if (rich->default_value) body["default_value"] = *rich->default_value;
    if (rich->mode) body["mode"] = to_text(*rich->mode);
    if (rich->questions) {
      nlohmann::json questions = nlohmann::json::array();
      for (const QuestionPayload& question : *rich->questions) {
        nlohmann::json object;  // keys in key order
        object["id"] = question.id;
        object["label"] = question.label;
        if (question.multi_select) object["multi_select"] = *question.multi_select;
        if (question.options) object["options"] = *question.options;
        object["type"] = to_text(question.type);
        questions.push_back(std::move(object));
      }
      body["questions"] = std::move(questions);
    }
  }
  // The replace handler puts U+FFFD where a string holds invalid UTF-8; with the default handler
  // dump would throw on such a message.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

json::ReadResult<std::vector<AgentNotification>> read_agent_notifications(std::string_view text) {
  return json::read<std::vector<AgentNotification>>(text);
}

json::ReadResult<EdgeFunctionResponse> read_edge_function_response(std::string_view text) {
  return json::read<EdgeFunctionResponse>(text);
}

}  // namespace mw::ping
