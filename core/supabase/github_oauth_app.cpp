/*
 * Both functions try their sources in turn on each call and keep no result, the host always ending
 * in some value while the client id may end in none.
 */
#include "core/supabase/github_oauth_app.hpp"

#include "core/supabase/device_flow.hpp"

#ifndef MW_GITHUB_DEFAULT_CLIENT_ID
#define MW_GITHUB_DEFAULT_CLIENT_ID ""
#endif

namespace mw::supabase {

std::string github_device_flow_host(const platform::EnvironmentLookup& environment,
                                    const std::optional<std::string>& setting) {
  if (auto host = environment(github_host_variable); host && !host->empty()) return std::move(*host);
  if (setting && !setting->empty()) return *setting;
  return std::string(github_host);
}

std::optional<std::string> github_client_id(const platform::EnvironmentLookup& environment,
                                            const std::optional<std::string>& setting) {
  // Only presence is tested here, unlike for the host: a variable set to "" ends the search and
  // hides the setting.
  if (auto id = environment(github_client_id_variable)) return id;
  if (setting && !setting->empty()) return setting;
  const std::string_view built_in = MW_GITHUB_DEFAULT_CLIENT_ID;
  if (built_in.empty()) return std::nullopt;
  return std::string(built_in);
}

}  // namespace mw::supabase
