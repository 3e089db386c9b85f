/*
 * Plain value types, where each enum and the question record is followed by a table pairing its
 * C++ names with their form as data. RichParams holds a list of QuestionPayload, and each of those
 * picks its own QuestionType. Nothing here checks that fields fit together, such as a choice
 * having options; that is left to the code using them.
 */
#pragma once

// The shapes an agent's ping takes, shared by the cloud calls and the local
// notification files: its life state, how it asks, and its questions.

#include <optional>
#include <string>
#include <vector>

#include "core/data/json/describe.hpp"

namespace mw::ping {

enum class NotificationStatus { Pending, Responded, Expired, Dismissed };
MW_ENUM(NotificationStatus, "unknown notification status: ",
        MW_VALUE(Pending, "pending"),
        MW_VALUE(Responded, "responded"),
        MW_VALUE(Expired, "expired"),
        MW_VALUE(Dismissed, "dismissed"));

enum class InputType { Notify, Confirmation, Choice, MultiSelect, Text, SecureText, Questions };
// The table is written apart from the enum, so a new enumerator needs a line in both.
MW_ENUM(InputType, "unknown input type: ",
        MW_VALUE(Notify, "notify"),
        MW_VALUE(Confirmation, "confirmation"),
        MW_VALUE(Choice, "choice"),
        MW_VALUE(MultiSelect, "multi_select"),
        MW_VALUE(Text, "text"),
        MW_VALUE(SecureText, "secure_text"),
        MW_VALUE(Questions, "questions"));

enum class QuestionMode { Wizard, Accordion };
MW_ENUM(QuestionMode, "unknown question mode: ", MW_VALUE(Wizard, "wizard"), MW_VALUE(Accordion, "accordion"));

enum class QuestionType { Text, Choice, Confirmation };
MW_ENUM(QuestionType, "unknown question type: ",
        MW_VALUE(Text, "text"),
        MW_VALUE(Choice, "choice"),
        MW_VALUE(Confirmation, "confirmation"));

// One question of a multi-question ping.
struct QuestionPayload {
  std::string id;
  std::string label;
  QuestionType type = QuestionType::Text;
  // Unset differs from an empty list, also under ==; `skip_if_none` below concerns the unset case.
  std::optional<std::vector<std::string>> options;
  std::optional<bool> multi_select;

  bool operator==(const QuestionPayload&) const = default;
};
MW_RECORD(QuestionPayload,
          MW_FIELD(id),
          MW_FIELD(label),
          MW_FIELD(type),
          MW_FIELD(options, json::skip_if_none),
          MW_FIELD(multi_select, json::skip_if_none));

// The optional parameters of a rich ping.
struct RichParams {
  // Every member starts unset, so a field left alone can be told from one set to an empty value.
  std::optional<InputType> input_type;
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> descriptions;
  std::optional<std::string> default_selection;
  std::optional<std::string> default_value;
  std::optional<QuestionMode> mode;
  std::optional<std::vector<QuestionPayload>> questions;

  bool operator==(const RichParams&) const = default;
};

}  // namespace mw::ping
