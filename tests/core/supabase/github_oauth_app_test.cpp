// Which GitHub the device flow asks and as which OAuth application: the
// environment, then the caller's setting, then this build's defaults (this
// build is made without a client id of its own).

#include "core/supabase/github_oauth_app.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/supabase/device_flow.hpp"

namespace mw::supabase {
namespace {

// Checks two orders of choice, for the host and for the client id, by running tables of cases
// against a made-up environment. The map is moved into the returned function, so the lookup does
// not depend on the caller's copy. A name missing from the map gives nullopt and a name with an
// empty value gives "", a difference the two rules treat in different ways.
platform::EnvironmentLookup github_rule_environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

// In variable and setting, nullopt means not set and "" means set but empty. The result is
// optional because a client id may be found nowhere, while each host case ends with a value.
struct GitHubRuleCase {
  std::string_view name;
  std::optional<std::string> variable;
  std::optional<std::string> setting;
  std::optional<std::string> chosen;
};

TEST(GitHubOAuthApp, TheHostIsANonEmptyVariableThenANonEmptySettingThenGitHub) {
  const std::vector<GitHubRuleCase> cases{
      {"variable first", "http://127.0.0.1:8080", "https://ghe.example.com", "http://127.0.0.1:8080"},
      {"empty variable passed over", "", "https://ghe.example.com", "https://ghe.example.com"},
      {"setting", std::nullopt, "https://ghe.example.com", "https://ghe.example.com"},
      {"empty setting passed over", std::nullopt, "", std::string(github_host)},
      {"neither", std::nullopt, std::nullopt, std::string(github_host)},
  };
  for (const GitHubRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> variables;
    if (c.variable) variables[github_host_variable] = *c.variable;
    EXPECT_EQ(github_device_flow_host(github_rule_environment(variables), c.setting), c.chosen);
  }
}

TEST(GitHubOAuthApp, TheClientIdIsTheVariableEvenEmptyThenANonEmptySetting) {
  const std::vector<GitHubRuleCase> cases{
      {"variable first", "Iv1.fromtheenvironment", "Iv1.fromthesettings0", "Iv1.fromtheenvironment"},
      {"empty variable used as it is", "", "Iv1.fromthesettings0", ""},
      {"setting", std::nullopt, "Iv1.fromthesettings0", "Iv1.fromthesettings0"},
      {"empty setting passed over", std::nullopt, "", std::nullopt},
      {"neither, in a build without one", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const GitHubRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> variables;
    // An unset variable must stay out of the map. Stored as "", it would win here, and the
    // "setting" case would give "" in place of the id from the settings.
    if (c.variable) variables[github_client_id_variable] = *c.variable;
    EXPECT_EQ(github_client_id(github_rule_environment(variables), c.setting), c.chosen);
  }
}

}  // namespace
}  // namespace mw::supabase
