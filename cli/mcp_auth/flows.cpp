#include "cli/mcp_auth/flows.hpp"

#include <ostream>

#include "core/security/path.hpp"

namespace mw::cli::mcp_auth {
namespace {

Outcome flushed(std::ostream& err) {
  err.flush();
  if (!err) return std::unexpected(Report("failed to write to standard error"));
  return {};
}

enum class Leftover { None, Some, Unknown };

// The three removal steps of a sign-out; their own errors are dropped, only
// the question whether anything is left decides what is said.
Leftover clear_everything(DaemonTokenStorage& store) {
  (void)store.clear_tokens();
  const auto left = store.has_cached_auth_tokens();
  (void)store.clear_legacy_ping_token();
  if (!left) return Leftover::Unknown;
  return *left ? Leftover::Some : Leftover::None;
}

}  // namespace

Outcome persist_verified_token(DaemonTokenStorage& store, const McpAuthToken& token) {
  if (auto stored = store.store_tokens(supabase::to_auth_tokens(token)); !stored) {
    return std::unexpected(Report::from(stored.error()));
  }
  return {};
}

std::expected<std::optional<AuthTokens>, Report> load_auth_tokens(DaemonTokenStorage& store) {
  auto tokens = store.get_tokens();
  if (!tokens) return std::unexpected(Report("Failed to load cached credentials", tokens.error().display()));
  return std::move(*tokens);
}

Outcome write_not_authenticated_status(std::ostream& err, const std::optional<std::string>& read_error) {
  err << "Not authenticated.\n";
  if (read_error) {
    err << "Could not read cached credentials from secure storage: " << *read_error << "\n"
        << "If this machine is headless, run 'marblewick mcp auth' to store credentials in fallback secure "
           "storage.\n";
  }
  err << "Run 'marblewick mcp auth' to authenticate.\n";
  return flushed(err);
}

Outcome write_invalid_session_status(std::ostream& err, DaemonTokenStorage& store, std::string_view error) {
  err << "Stored session is invalid: " << error << "\n";
  if (auto written = flushed(err); !written) return written;
  switch (clear_everything(store)) {
    case Leftover::None:
      err << "Invalid credentials were removed from local secure storage.\n";
      break;
    case Leftover::Some:
      err << "Attempted to remove invalid credentials from local secure storage.\n"
          << "Warning: some credentials may still exist in secure storage.\n";
      break;
    case Leftover::Unknown:
      err << "Cleared cached credentials where possible, but verification was unavailable.\n";
      break;
  }
  err << "Run 'marblewick mcp auth' to re-authenticate.\n";
  return flushed(err);
}

Outcome logout(DaemonTokenStorage& store, std::ostream& err) {
  switch (clear_everything(store)) {
    case Leftover::None:
      err << "Logged out. Cached credentials were removed.\n";
      break;
    case Leftover::Some:
      err << "Logged out, but some credentials may still exist in secure storage.\n";
      break;
    case Leftover::Unknown:
      err << "Logged out. Cached credentials were cleared where possible, but secure storage verification was "
             "unavailable.\n";
      break;
  }
  return flushed(err);
}

Outcome authenticate(AuthContext& context) {
  std::ostream& err = context.err;
  err << "Marblewick MCP Authentication\n"
      << std::string(28, '=') << "\n"
      << "\n"
      << "1. Open " << context.sign_in_url << " in your browser\n"
      << "2. Log in with your Marblewick account\n"
      << "3. Copy the token and paste it below\n"
      << "\n";
  if (auto written = flushed(err); !written) return written;

  auto line = context.prompt.read_secret("Paste your token: ");
  if (!line) return std::unexpected(Report("Failed to read token", line.error()));

  // Each secret form lives in a SecretString and is wiped when it goes.
  std::optional<McpAuthToken> token;
  {
    const SecretString trimmed{std::string(security::trim_white_space(line->expose()))};
    line = SecretString();
    if (trimmed.empty()) return std::unexpected(Report("Token cannot be empty"));
    SecretString json;
    if (trimmed.expose().front() == '{') {
      json = trimmed;
    } else {
      auto bytes = decode_base64(trimmed.expose());
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      auto text = decode_utf8_token_payload(std::move(*bytes));
      if (!text) return std::unexpected(std::move(text.error()));
      json = std::move(*text);
    }
    auto read = supabase::read_token(json.expose());
    if (!read) return std::unexpected(Report("Failed to parse token JSON", *read.error().text()));
    token = std::move(*read);
  }

  err << "4. Verifying token with Marblewick...\n";
  if (auto written = flushed(err); !written) return written;

  auto verified = verify_online(std::move(*token), context.http, context.clock);
  if (!verified) return std::unexpected(std::move(verified.error()));

  if (auto existing = load_auth_tokens(context.store); !existing) {
    err << "Warning: Could not read existing cached credentials (" << existing.error().message()
        << "). Continuing with fresh sign-in.\n";
    if (auto written = flushed(err); !written) return written;
  }
  if (auto stored = persist_verified_token(context.store, *verified); !stored) return stored;

  err << "\nAuthenticated as: " << verified->email << "\nCredentials saved to local secure store.\n";
  return flushed(err);
}

Outcome status(AuthContext& context) {
  std::ostream& err = context.err;
  auto stored = load_auth_tokens(context.store);
  if (!stored) return write_not_authenticated_status(err, stored.error().message());
  if (!*stored) return write_not_authenticated_status(err, std::nullopt);

  McpAuthToken token = supabase::from_auth_tokens(**stored);
  const std::string email = token.email;
  const std::string user_id = token.user_id;

  if (!resolve_supabase_env("SUPABASE_URL") || !resolve_supabase_env("SUPABASE_ANON_KEY")) {
    err << "Authenticated as: " << email << "\nUser ID: " << user_id
        << "\nOnline verification unavailable (SUPABASE_URL/ANON_KEY missing).\n";
    return flushed(err);
  }

  // A refresh spends the stored refresh token, so its successor is kept at
  // once, whatever the lookup that follows says; but only over the session
  // it renewed: a sign-in or sign-out another program made meanwhile stands.
  SecretString spent = token.refresh_token;
  std::optional<Report> rotation_failure;
  std::optional<std::optional<AuthTokens>> moved;  // what the store holds instead
  const auto keep = [&](const McpAuthToken& renewed) {
    auto kept = context.store.keep_renewal(spent, supabase::to_auth_tokens(renewed));
    if (!kept) {
      rotation_failure = Report::from(kept.error());
    } else if (kept->kept) {
      spent = renewed.refresh_token;
    } else {
      moved = std::move(kept->stored);
    }
  };
  const OnRotated keep_rotated = [&](const McpAuthToken& rotated) { keep(rotated); };
  auto verified = verify_online(std::move(token), context.http, context.clock, keep_rotated);
  if (rotation_failure) {
    err << "Warning: could not store the refreshed session: " << rotation_failure->message() << "\n";
    rotation_failure.reset();
  }
  if (verified && !moved) keep(*verified);
  if (moved) {
    // Another program changed the session meanwhile: what it stored is the
    // answer.
    if (!*moved) return write_not_authenticated_status(err, std::nullopt);
    err << "Authenticated as: " << (*moved)->email << "\nUser ID: " << (*moved)->user_id << "\n";
    return flushed(err);
  }

  if (verified) {
    if (rotation_failure) return std::unexpected(std::move(*rotation_failure));
    err << "Authenticated as: " << verified->email << "\nUser ID: " << verified->user_id << "\n";
    return flushed(err);
  }
  const std::string message = verified.error().message();
  if (should_clear_credentials_after_status_error(message)) {
    // Only the session found invalid is removed, not one signed in since.
    auto now = load_auth_tokens(context.store);
    if (now && *now && !((*now)->refresh_token == spent)) {
      err << "Authenticated as: " << (*now)->email << "\nUser ID: " << (*now)->user_id << "\n";
      return flushed(err);
    }
    return write_invalid_session_status(err, context.store, message);
  }
  // The cause too: "Failed to verify token user" alone does not say whether
  // the URL, the network or the service is at fault.
  err << "Authenticated as: " << email << "\nUser ID: " << user_id
      << "\nCould not verify session online: " << verified.error().one_line()
      << "\nKeeping cached credentials. Local MCP tools continue to work offline.\n";
  return flushed(err);
}

}  // namespace mw::cli::mcp_auth
