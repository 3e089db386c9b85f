#pragma once

// The frames the client sends, each written as one websocket text message:
// a channel join (its change list and, when there is one, the access
// token; ref and join_ref both the join's ref), a channel leave (the
// channel's join ref as its join_ref), a heartbeat and an access token
// update (no join_ref).

#include <optional>
#include <string>
#include <vector>

#include "core/security/secret_string.hpp"
#include "core/supabase/realtime/subscription.hpp"

namespace mw::supabase::realtime {

[[nodiscard]] std::string join_frame(const std::string& topic, const std::vector<PostgresChangeConfig>& configs,
                                     const std::string& ref, const std::optional<SecretString>& access_token);
[[nodiscard]] std::string leave_frame(const std::string& topic, const std::string& ref, const std::string& join_ref);
[[nodiscard]] std::string heartbeat_frame(const std::string& ref);
[[nodiscard]] std::string access_token_frame(const std::string& topic, const SecretString& token,
                                             const std::string& ref);

}  // namespace mw::supabase::realtime
