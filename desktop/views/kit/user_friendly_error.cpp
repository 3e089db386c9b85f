/*
 * Chooses the sentence a person reads for an error. Each form of message() first reduces its input
 * to one UserFailure: a boundary error by its case, a core error by its HTTP status or kind, and a
 * bare text by keywords. All three then meet in shown_for, which looks up the sentence, lets a
 * more exact disk sentence replace it for some failures, and logs the original text at debug
 * level. The enum, the sentence table and the keyword rules depend on one another's order.
 */
#include "desktop/views/kit/user_friendly_error.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/text/terminal_text.hpp"
#include "core/text/utf8.hpp"

namespace mw::kit {
namespace {

// In the order of the keyword rules, which is also the order of precedence
// when a text holds keywords of several.
enum class UserFailure : std::uint8_t {
  no_connection,
  signed_out,
  not_allowed,
  missing_item,
  server_failure,
  rate_limited,
  duplicate,
  bad_input,
  file_access,
  encryption,
  // Reached only from the boundary's keyNotImported case; no keyword rule or core kind leads here.
  key_not_imported,
  // Reached only through the keyword rules.
  sync,
  still_starting,
  other,
};

// Indexed by the number of the UserFailure, so a new enumerator needs its sentence at the same
// place and a higher array size.
constexpr std::array<std::string_view, 14> failure_sentences = {
    "Unable to connect. Please check your internet connection and try again.",
    "Your session has expired. Please sign in again.",
    "You don't have permission to perform this action.",
    "The requested item could not be found.",
    "Something went wrong on our end. Please try again later.",
    "Too many requests. Please wait a moment and try again.",
    "This item conflicts with an existing one.",
    "Please check your input and try again.",
    "Unable to access the file. Please check file permissions.",
    "There was an issue with encryption. Please try unlocking your vault again.",
    "This note was encrypted on another device. Import the recovery key (Settings → Security) to open it; what "
    "was saved here waits for it.",
    "Sync failed. Please try again.",
    "The app is still loading. Please wait a moment and try again.",
    "Something went wrong. Please try again.",
};

// The index is not checked; it holds because the table has one sentence per enumerator.
std::string_view sentence_of(UserFailure failure) { return failure_sentences[static_cast<std::size_t>(failure)]; }

// ---- plain texts ----------------------------------------------------------

struct KeywordRule {
  // What the text is judged to be when the rule matches.
  UserFailure failure;
  // Unused places stay empty.
  std::array<std::string_view, 6> keywords;
  // Every keyword must be there, not just one.
  bool needs_all = false;
};

// The first matching rule wins, so the order decides: "Invalid token" holds words of two rules and
// counts as signed_out, not bad_input. Keywords are found anywhere in the text, so "encrypt" also
// covers "encrypted" and "encryption". They must be in lower case, since the text is lowered
// before the search.
constexpr std::array<KeywordRule, 12> keyword_rules = {{
    {UserFailure::no_connection, {"network", "connection", "offline", "internet", "timed out", "timeout"}},
    {UserFailure::signed_out, {"unauthorized", "401", "authentication", "session", "token"}},
    {UserFailure::not_allowed, {"forbidden", "403", "permission", "access denied"}},
    {UserFailure::missing_item, {"not found", "404", "doesn't exist", "does not exist"}},
    {UserFailure::server_failure, {"500", "502", "503", "504", "server error", "internal error"}},
    {UserFailure::rate_limited, {"rate limit", "too many requests", "429"}},
    {UserFailure::duplicate, {"conflict", "409", "already exists"}},
    {UserFailure::bad_input, {"invalid", "validation", "required"}},
    {UserFailure::file_access, {"access", "denied"}, true},
    {UserFailure::encryption, {"encrypt", "decrypt", "vault"}},
    {UserFailure::sync, {"sync"}},
    {UserFailure::still_starting, {"not been initialized", "not initialized"}},
}};

// Looks only at the keywords before the first empty place. An empty keyword is found in every
// text, so without that cut a rule with unused places would match anything. With needs_all,
// "Access to the file was denied" matches file_access because both words occur, though not side by
// side.
bool rule_matches(const KeywordRule& rule, const std::string& lower) {
  const auto present = [&lower](std::string_view keyword) { return lower.find(keyword) != std::string::npos; };
  const auto used = std::ranges::find(rule.keywords, std::string_view());
  return rule.needs_all ? std::all_of(rule.keywords.begin(), used, present)
                        : std::any_of(rule.keywords.begin(), used, present);
}

UserFailure failure_of_text(std::string_view description) {
  // When lowering gives no value the text is searched as it came, so capitals in it can then hide
  // a keyword.
  const std::string lower = utf8::to_lower(description).value_or(std::string(description));
  const auto rule =
      std::ranges::find_if(keyword_rules, [&lower](const KeywordRule& r) { return rule_matches(r, lower); });
  // No rule matched, as with an empty text.
  return rule == keyword_rules.end() ? UserFailure::other : rule->failure;
}

// ---- the core's kinds -----------------------------------------------------

// What a reply's status says, when the server answered at all.
UserFailure failure_of_status(long status) {
  // These codes have a meaning of their own; the rest are judged by range below.
  switch (status) {
    case 400:
    case 422:
      return UserFailure::bad_input;
    case 401:
      return UserFailure::signed_out;
    case 403:
      return UserFailure::not_allowed;
    case 404:
    case 410:
      return UserFailure::missing_item;
    // A request timeout is put with the connection troubles, as the Timeout kind is.
    case 408:
      return UserFailure::no_connection;
    case 409:
      return UserFailure::duplicate;
    case 429:
      return UserFailure::rate_limited;
    default:
      // What is left splits by range: 503 and 302 both give server_failure, while another 4xx such
      // as 418 gives other.
      break;
  }
  // A reply outside the error range that still failed could not be used.
  return status >= 500 || status < 400 ? UserFailure::server_failure : UserFailure::other;
}

// Every kind is listed, so a new one cannot go unjudged; a kind that tells a
// person nothing to act on gets the general sentence.
UserFailure failure_of_kind(ErrorKind kind) {
  // There is no default label, so a compiler that checks enum switches can point out a kind not
  // listed here.
  switch (kind) {
    case ErrorKind::Network:
    case ErrorKind::Proxy:
    case ErrorKind::Supabase:
    case ErrorKind::RealtimeConnection:
    case ErrorKind::RealtimeDisconnected:
    case ErrorKind::Timeout:
      return UserFailure::no_connection;

    case ErrorKind::AuthFailed:
    case ErrorKind::SessionExpired:
    case ErrorKind::NotAuthenticated:
      return UserFailure::signed_out;

    case ErrorKind::PermissionDenied:
    case ErrorKind::NotTeamMember:
    case ErrorKind::CannotRemoveOwner:
      return UserFailure::not_allowed;

    case ErrorKind::NotFound:
    case ErrorKind::VersionNotFound:
    case ErrorKind::DeviceNotFound:
    // The conflict itself is what could not be found, so this is not judged a duplicate.
    case ErrorKind::ConflictNotFound:
    case ErrorKind::MirrorNotFound:
    case ErrorKind::TeamNotFound:
    case ErrorKind::InvitationNotFound:
    case ErrorKind::SharedWorkspaceNotFound:
    case ErrorKind::ModelNotFound:
      return UserFailure::missing_item;

    case ErrorKind::InvalidResponse:
    case ErrorKind::BackendError:
    case ErrorKind::Email:
      return UserFailure::server_failure;

    // Too many wrong codes, so the person is told to wait rather than to check the input.
    case ErrorKind::OtpMaxAttempts:
      return UserFailure::rate_limited;

    case ErrorKind::AlreadyExists:
    case ErrorKind::DuplicateMirrorTarget:
    case ErrorKind::MergeConflict:
    case ErrorKind::AlreadyTeamMember:
    case ErrorKind::WorkspaceNameExists:
    case ErrorKind::UserAlreadyExists:
      return UserFailure::duplicate;

    case ErrorKind::Validation:
    case ErrorKind::InvalidState:
    case ErrorKind::InvalidPath:
    // A failed sign-in has no session to expire, so it asks for the input to be checked instead of
    // counting as signed_out.
    case ErrorKind::InvalidCredentials:
    case ErrorKind::OtpInvalid:
    case ErrorKind::Config:
    case ErrorKind::Frontmatter:
      return UserFailure::bad_input;

    case ErrorKind::FileRead:
    case ErrorKind::FileWrite:
    case ErrorKind::Io:
    case ErrorKind::FileLocked:
      return UserFailure::file_access;

    case ErrorKind::Encryption:
    case ErrorKind::DecryptionWrongKey:
    case ErrorKind::DecryptionCorrupted:
    case ErrorKind::KeyFileNotFound:
    case ErrorKind::KeyFileCorrupted:
    case ErrorKind::EncryptionNotInitialized:
    case ErrorKind::VaultLocked:
    case ErrorKind::WrongPassword:
    case ErrorKind::KeyUsageLimitExceeded:
      return UserFailure::encryption;

    // These kinds end in the general sentence, but shown_for may still replace it when the text
    // tells of disk trouble.
    case ErrorKind::Database:
    case ErrorKind::Todo:
    case ErrorKind::NotImplemented:
    case ErrorKind::RowConversion:
    case ErrorKind::Security:
    case ErrorKind::Watcher:
    case ErrorKind::Index:
    case ErrorKind::BinaryFile:
    case ErrorKind::FileTooLarge:
    case ErrorKind::ContentTooLarge:
    case ErrorKind::MirrorLimitExceeded:
    case ErrorKind::InvitationExpired:
    case ErrorKind::RealtimeSubscription:
    case ErrorKind::SubscriptionLimitExceeded:
    case ErrorKind::ChecksumMismatch:
    case ErrorKind::DownloadFailed:
    case ErrorKind::InvalidSignature:
    case ErrorKind::InvalidVersion:
    case ErrorKind::NoBackupAvailable:
    case ErrorKind::Unsupported:
    case ErrorKind::UpdateInstall:
    case ErrorKind::EmailNotVerified:
    case ErrorKind::VerificationFailed:
    case ErrorKind::RegistrationFailed:
    case ErrorKind::OtpExpired:
    case ErrorKind::NoPendingVerification:
    case ErrorKind::Keychain:
    case ErrorKind::Daemon:
    case ErrorKind::DaemonAlreadyRunning:
    case ErrorKind::DatabaseLocked:
    case ErrorKind::Git:
    case ErrorKind::Wasm:
    case ErrorKind::Dictation:
    case ErrorKind::AudioCapture:
    case ErrorKind::Transcription:
    case ErrorKind::ModelDownload:
      return UserFailure::other;
  }
  // For a value that is none of the cases above; without it the function would end without a
  // result.
  return UserFailure::other;
}

// A status from the server outranks the kind: a Network error that carries 403 becomes
// not_allowed, not no_connection. With no source, a source of another type, or an HTTP error
// without a status, the kind decides.
UserFailure failure_of_core(const Error& error) {
  if (const auto* source = error.source()) {
    if (const auto* http = std::get_if<HttpError>(source); http != nullptr && http->status) {
      return failure_of_status(*http->status);
    }
  }
  return failure_of_kind(error.kind());
}

// The core's display text of each kind starts with the kind's own fixed
// words: its prefix, its whole text, or a pattern's words before its first
// field.
struct CoreDisplay {
  // The kind given back when the words fit.
  ErrorKind kind;
  std::string_view words;
  // True where the kind's text has no variable part, so the words must equal the text; otherwise
  // the text only has to start with them.
  bool whole;
};

// A pattern such as "Item {id} is gone" gives "Item ". Without a brace, find returns npos and
// substr keeps the whole pattern; a pattern that opens with a field gives no words, and the lookup
// passes over it.
constexpr std::string_view words_before_fields(std::string_view pattern) {
  return pattern.substr(0, pattern.find('{'));
}

// The list of kinds is included with each of its four entry forms defined to make one CoreDisplay,
// so the table follows that list and its size is deduced. The user_message argument is not used
// here.
constexpr std::array core_displays = {
#define MW_ERROR_TEXT(Name, factory, prefix, user_message) CoreDisplay{ErrorKind::Name, prefix, false},
#define MW_ERROR_UNIT(Name, factory, display, user_message) CoreDisplay{ErrorKind::Name, display, true},
#define MW_ERROR_FIELDS(Name, factory, FIELDS, pattern, user_message) \
  CoreDisplay{ErrorKind::Name, words_before_fields(pattern), false},
#define MW_ERROR_WRAPPED(Name, factory, Wrapped, prefix, user_message) CoreDisplay{ErrorKind::Name, prefix, false},
#include "core/error/error_kinds.def"
};

// The boundary folds many of the core's kinds into a few cases and keeps
// the core's display text; its fixed words tell the kind again.
std::optional<ErrorKind> core_kind_of_display(std::string_view text) {
  // The fitting entry with the longest words so far; on equal length the earlier one stays.
  const CoreDisplay* best = nullptr;
  for (const CoreDisplay& display : core_displays) {
    const bool fits = display.whole ? text == display.words : text.starts_with(display.words);
    // Several entries can fit one text. If one kind's words were "File " and another's "File
    // locked: ", the text "File locked: a.md" would fit both, and the longer words name the kind
    // more exactly. Empty words are left out because every text starts with them.
    if (fits && !display.words.empty() && (best == nullptr || display.words.size() > best->words.size())) {
      best = &display;
    }
  }
  return best == nullptr ? std::nullopt : std::optional(best->kind);
}

// Most cases map straight to a failure. The three broad ones are first traced back to a core kind
// through their payload, and fall back to a fixed answer when no words fit.
UserFailure failure_of_model(const models::MarblewickError& error) {
  using Kind = models::MarblewickErrorKind;
  switch (error.kind) {
    // Cases that stand for many of the core's kinds.
    case Kind::database:
    case Kind::internal:
    case Kind::unknown:
      // Only the kind can be told from the text, so failure_of_kind decides here and no HTTP
      // status plays a part.
      if (const auto core_kind = core_kind_of_display(error.payload)) return failure_of_kind(*core_kind);
      // Without a known kind, internal is blamed on the server side, while database and unknown
      // get the general sentence.
      return error.kind == Kind::internal ? UserFailure::server_failure : UserFailure::other;
    case Kind::network:
    case Kind::timeout:
      return UserFailure::no_connection;
    case Kind::authentication:
      return UserFailure::signed_out;
    case Kind::permissionDenied:
      return UserFailure::not_allowed;
    case Kind::notFound:
      return UserFailure::missing_item;
    case Kind::conflict:
    case Kind::conflictDetected:
    // A file changed on disk shares the sentence about a conflicting item.
    case Kind::changedOnDisk:
      return UserFailure::duplicate;
    case Kind::validation:
    case Kind::invalidState:
      return UserFailure::bad_input;
    case Kind::encryption:
    case Kind::decryptionFailed:
    case Kind::encryptionFailed:
    case Kind::vaultLocked:
      return UserFailure::encryption;
    case Kind::keyNotImported:
      return UserFailure::key_not_imported;
    case Kind::notInitialized:
      return UserFailure::still_starting;
    case Kind::expired:
    case Kind::notSupported:
      return UserFailure::other;
  }
  // As in failure_of_kind, this covers a value outside the listed cases.
  return UserFailure::other;
}

// The last step of every message(): original is used for the disk check and the log, and does not
// change which failure was chosen.
std::string_view shown_for(UserFailure failure, std::string_view original) {
  std::string_view sentence = sentence_of(failure);
  // A file that could not be written says why, as the system told it.
  if (failure == UserFailure::file_access || failure == UserFailure::other || failure == UserFailure::server_failure) {
    // Only the three failures above are open to this; an encryption failure, for one, keeps its
    // own sentence whatever the original says. When no disk trouble is recognised, the table's
    // sentence stays.
    if (const auto disk = models::disk_trouble_sentence(original)) sentence = *disk;
  }
  // The sentence hides the details, so the log pairs it with the original. Control characters are
  // escaped so that the error text cannot break up the log line or steer a terminal.
  user_friendly_error_log().debug("Error shown as \"{}\": {}", sentence, utf8::escape_controls(original));
  return sentence;
}

}  // namespace

// The case and payload choose the failure; the description serves the disk check and the log.
std::string_view UserFriendlyError::message(const models::MarblewickError& error) {
  return shown_for(failure_of_model(error), error.description());
}

std::string_view UserFriendlyError::message(const Error& error) {
  return shown_for(failure_of_core(error), error.display());
}

// For errors that arrive as text alone, with no kind to go by, so the wording decides everything.
std::string_view UserFriendlyError::message(std::string_view description) {
  return shown_for(failure_of_text(description), description);
}

spdlog::logger& user_friendly_error_log() {
  // Cloned once, on the first call: it shares the default logger's sinks but keeps its own level,
  // so a later change of the default logger's level does not reach it.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("UserFriendlyError");
  return *logger;
}

}  // namespace mw::kit
