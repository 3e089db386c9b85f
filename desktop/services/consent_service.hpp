#pragma once

// Which versions of the terms of service and the privacy policy the
// signed-in user accepted, kept in the backend's "user_consents" rows (one
// per document and version; the backend fills in the user). Plain table
// requests: no session repair, no retry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QCoro/QCoroTask>

#include "desktop/services/client_manager.hpp"

namespace mw::services {

enum class ConsentType : std::uint8_t { tos, privacy_policy };

// "tos", "privacy_policy".
[[nodiscard]] std::string_view raw_value(ConsentType type) noexcept;
[[nodiscard]] std::optional<ConsentType> consent_type_of(std::string_view raw) noexcept;

// The versions in force: a change makes earlier acceptances no longer count.
inline constexpr std::string_view tos_version = "2025-01-01";
inline constexpr std::string_view privacy_policy_version = "2025-01-01";

class ConsentService {
 public:
  explicit ConsentService(SupabaseClientManager& manager) : manager_(manager) {}

  // A consent given before counts as recorded (the backend refuses the
  // second row as a duplicate); any other failure is a database error.
  [[nodiscard]] QCoro::Task<CloudResult<void>> record_consent(ConsentType type, std::string version);
  // The current terms, then the current privacy policy; the second only
  // after the first is on record.
  [[nodiscard]] QCoro::Task<CloudResult<void>> record_tos_acceptance();

  [[nodiscard]] QCoro::Task<CloudResult<bool>> has_accepted_current_tos();
  [[nodiscard]] QCoro::Task<CloudResult<bool>> has_accepted_current_privacy_policy();
  // Both questions, always both and in that order.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> has_accepted_all_current_terms();

 private:
  [[nodiscard]] QCoro::Task<CloudResult<bool>> has_accepted(ConsentType type, std::string_view version);

  SupabaseClientManager& manager_;
};

}  // namespace mw::services
