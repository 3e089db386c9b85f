/*
 * Holds the steps the note operations are built from, in two styles. Vault work and the shared
 * root lookup are coroutines, while cloud calls are built first as request objects that send
 * nothing until run with a client. Builders stack: a plain PostgREST send is wrapped by one that
 * drops the reply, counts the changed rows or compares the stored row. Failures travel as values
 * through every layer, and the mapping functions turn them into the caller's error last.
 */
#include "desktop/services/notes/note_support.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/data/json/json.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/base64.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/root_lookup.hpp"

namespace mw::services::notes {
namespace {

using ErrorKind = models::MarblewickErrorKind;

// The white space a name is trimmed of: the space separators, the line
// breaks, tab, vertical tab, form feed and next line.
constexpr std::array<char32_t, 25> name_white_space = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_name_white_space(char32_t scalar) {
  return std::find(name_white_space.begin(), name_white_space.end(), scalar) != name_white_space.end();
}

// The scalar starting at `at` of well-formed UTF-8, and its length.
std::pair<char32_t, std::size_t> scalar_at(std::string_view text, std::size_t at) {
  // The ranges are tested from the longest lead byte down, since 0xF0 also passes the test for
  // 0xC0. Each mask keeps only the payload bits of the lead.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t scalar = lead;
  if (lead >= 0xF0) {
    length = 4;
    scalar = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    scalar = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    scalar = lead & 0x1F;
  }
  // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives
  // U+00E9. The reads past `at` have no bounds check, so the text must already be known to be
  // well-formed.
  for (std::size_t i = 1; i < length; ++i) {
    scalar = (scalar << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {scalar, length};
}

// Where the scalar that ends just before `end` starts.
std::size_t scalar_start_before(std::string_view text, std::size_t end) {
  // `end` must be above 0, which the caller's `end > first` ensures. Bytes of the form 10xxxxxx
  // are continuations and are stepped over.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

// Returns a view into `name`, so it lives no longer than the caller's text. For the bytes C2 A0 61
// 20 `first` stops at 2 and `end` at 3, leaving "a". A name of white space alone moves `first` to
// the end, skips the second loop and comes out empty.
std::string_view trimmed_name(std::string_view name) {
  std::size_t first = 0;
  while (first < name.size()) {
    const auto [scalar, length] = scalar_at(name, first);
    if (!is_name_white_space(scalar)) break;
    first += length;
  }
  std::size_t end = name.size();
  while (end > first) {
    const std::size_t start = scalar_start_before(name, end);
    if (!is_name_white_space(scalar_at(name, start).first)) break;
    end = start;
  }
  return name.substr(first, end - first);
}

std::unexpected<models::MarblewickError> refused_name(std::string message) {
  return std::unexpected(models::MarblewickError{ErrorKind::validation, std::move(message)});
}

// What a content update leaves in the note row.
struct LandedContentRecord {
  std::int64_t version_number = 0;
  std::optional<std::string> content;
};
MW_OBJECT_RECORD(LandedContentRecord, MW_FIELD(version_number), MW_FIELD(content));

// Kinds without a case of their own become encryptionFailed, with the error's description in place
// of its message. `open` relies on this when it renames such failures.
CloudFailure sealing_failure(const EncryptionError& error) {
  switch (error.kind) {
    case EncryptionErrorKind::vault_locked:
      return failure_of(ErrorKind::vaultLocked);
    case EncryptionErrorKind::decryption_failed:
      return failure_of(ErrorKind::decryptionFailed, error.message);
    case EncryptionErrorKind::encryption_failed:
      return failure_of(ErrorKind::encryptionFailed, error.message);
    default:
      return failure_of(ErrorKind::encryptionFailed, error.description());
  }
}

}  // namespace

std::expected<void, models::MarblewickError> check_name(std::string_view name) {
  // Ill-formed text cannot be stored as a name at all; the walks below
  // assume well-formed UTF-8.
  if (!security::is_well_formed_utf8(name)) return refused_name("Name is not valid UTF-8");
  // The rules below see only the trimmed view. A vertical tab at either end is therefore accepted,
  // while one between letters is refused as a control character.
  const std::string_view trimmed = trimmed_name(name);
  if (trimmed.empty()) return refused_name("Name cannot be empty");
  // Counts grapheme clusters, not bytes: 255 letters of two bytes each take 510 bytes and still
  // pass.
  if (security::count_grapheme_clusters(trimmed) > max_name_length) {
    return refused_name("Name exceeds maximum length of " + std::to_string(max_name_length) + " characters");
  }
  if (trimmed.find("..") != std::string_view::npos) return refused_name("Name cannot contain path traversal sequences");
  if (trimmed.find_first_of("/\\") != std::string_view::npos) {
    return refused_name("Name cannot contain directory separators");
  }
  // Tested ahead of the loop below, which would also catch a zero byte but report it as a control
  // character.
  if (trimmed.find('\0') != std::string_view::npos) return refused_name("Name cannot contain null bytes");
  // Going byte by byte is enough, because every byte of a multi-byte UTF-8 character is 0x80 or
  // higher and cannot look like a control code.
  for (const char byte : trimmed) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') {
      return refused_name("Name cannot contain control characters");
    }
  }
  return {};
}

CloudFailure failure_of(models::MarblewickErrorKind kind, std::string message) {
  return CloudFailure::of(models::MarblewickError{kind, std::move(message)});
}

// Plain text comes back only from the branch where no vault is set up. Once the vault is seen
// unlocked, a failed seal is returned as a failure and never falls back to plain storage.
QCoro::Task<CloudResult<StoredText>> text_for_new_note(EncryptionService& encryption, std::string content) {
  if (!encryption.is_unlocked()) {
    if (encryption.is_configured()) co_return std::unexpected(failure_of(ErrorKind::vaultLocked));
    StoredText plain;
    plain.text = std::move(content);
    co_return plain;
  }
  auto sealed = co_await seal(encryption, std::move(content));
  if (!sealed) co_return std::unexpected(std::move(sealed.error()));
  StoredText stored;
  stored.text = std::move(*sealed);
  stored.is_encrypted = true;
  co_return stored;
}

// Makes no lock check of its own; a locked vault shows up through the error kind that encrypting
// reports.
QCoro::Task<CloudResult<std::string>> seal(EncryptionService& encryption, std::string content) {
  auto sealed = co_await encryption.encrypt(std::move(content));
  if (!sealed) co_return std::unexpected(sealing_failure(sealed.error()));
  co_return std::move(*sealed);
}

QCoro::Task<CloudResult<std::string>> open(EncryptionService& encryption, std::string stored) {
  // Comes before the Base64 test, so a locked vault is reported as such even when the stored text
  // is also malformed.
  if (!encryption.is_unlocked()) co_return std::unexpected(failure_of(ErrorKind::vaultLocked));
  // The decoded bytes are thrown away. This only gives malformed text its own message; decryption
  // receives the text still encoded.
  if (!security::base64_decode(stored)) {
    co_return std::unexpected(failure_of(ErrorKind::decryptionFailed, "Invalid base64 encoded content"));
  }
  auto opened = co_await encryption.decrypt(std::move(stored));
  if (!opened) {
    auto failure = sealing_failure(opened.error());
    // Opening fails as opening, whatever words the vault chose.
    if (failure.app_error && failure.app_error->kind == ErrorKind::encryptionFailed) {
      failure = failure_of(ErrorKind::decryptionFailed, opened.error().message);
    }
    co_return std::unexpected(std::move(failure));
  }
  co_return std::move(*opened);
}

QCoro::Task<CloudResult<std::string>> keyed_hash(EncryptionService& encryption, std::string text) {
  auto hash = co_await encryption.keyed_hash(std::move(text));
  if (!hash) co_return std::unexpected(sealing_failure(hash.error()));
  co_return std::move(*hash);
}

std::string now_text(const SupabaseClientManager& manager) { return date_formatting::now_string(manager.clock()); }

std::string time_text(models::Date time) {
  return date_formatting::format(time);
}

// The closure owns copies of everything, including the table name given as a view, so it may run
// after the arguments are gone. Running it moves nothing out, so the same request can be sent
// again.
Request<net::HttpResponse> postgrest(std::string method, std::string_view table, supabase::PostgrestQuery query,
                                     supabase::PostgrestHeaders headers, std::optional<std::string> body) {
  return
      [method = std::move(method), table = std::string(table), query = std::move(query), headers = std::move(headers),
       body = std::move(body)](supabase::SupabaseClient& client) -> CloudResult<net::HttpResponse> {
        return reply_of(client.send_postgrest(method, table, query.pairs(), headers, body));
      };
}

supabase::PostgrestHeaders rows_back() {
  supabase::PostgrestHeaders headers;
  headers.prefer.returning = supabase::Return::representation;
  return headers;
}

Request<void> reply_unread(Request<net::HttpResponse> send) {
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<void> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return {};
  };
}

Request<void> guarded_version_insert(std::string note_id, std::int64_t version, std::string content,
                                     std::optional<std::string> device_id) {
  const CreateVersionBody body{.note_id = std::move(note_id),
                               .version_number = version,
                               .content = std::move(content),
                               .device_id = std::move(device_id)};
  return reply_unread(postgrest("POST", versions_table, supabase::PostgrestQuery(), {}, json::to_string(body)));
}

// The version guard sits in the filter, so check and write are one statement. If version 7 was
// read and another device has since made it 8, the patch matches no row; the reply is an empty
// list, not an error, and the result is false.
Request<bool> guarded_content_patch(const std::string& id, std::int64_t read_version, std::string body) {
  auto query = supabase::PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  // Changes the query in place; a deleted note matches nothing and so looks the same as a lost
  // race.
  query->eq("version_number", std::to_string(read_version)).is("deleted_at", supabase::Is::null);
  auto send = postgrest("PATCH", notes_table, std::move(*query), rows_back(), std::move(body));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<IdRecord>(*reply, "updated note ids");
    if (!rows) return std::unexpected(std::move(rows.error()));
    return !rows->empty();
  };
}

Request<bool> update_landed(const std::string& id, std::int64_t version, std::string content) {
  auto query = supabase::PostgrestQuery().select("version_number,content").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  query->limit(1);
  auto read = read_rows<LandedContentRecord>(notes_table, std::move(*query), "note version");
  return [read = std::move(read), version,
          content = std::move(content)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto rows = read(client);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // The emptiness test must come first, as `front` needs a row. A null content equals no text,
    // and `content` has to be the text as stored, so the sealed form for a sealed note.
    return !rows->empty() && rows->front().version_number == version && rows->front().content == content;
  };
}

CloudFailure fetch_failure(const CloudFailure& failure, std::string_view entity, std::string_view id) {
  if (failure.app_error || failure.cancelled) return failure;
  return CloudFailure::of(fetch_error(failure, entity, id));
}

CloudFailure write_failure(const CloudFailure& failure, std::string_view entity, std::string_view operation) {
  if (failure.app_error || failure.cancelled) return failure;
  return CloudFailure::of(write_error(failure, entity, operation));
}

CloudFailure answered_fetch_failure(const CloudFailure& failure, std::string_view entity, std::string_view id) {
  if (failure.domain == FailureDomain::url_loading) return failure;
  return fetch_failure(failure, entity, id);
}

CloudFailure answered_write_failure(const CloudFailure& failure, std::string_view entity, std::string_view operation) {
  if (failure.domain == FailureDomain::url_loading) return failure;
  return write_failure(failure, entity, operation);
}

// `50%_a*` becomes `50\%\_a_`: the wildcards are escaped, while the `_` standing in for `*` is
// left bare so that it matches one character.
std::string literal_name_pattern(std::string_view name) {
  std::string pattern;
  pattern.reserve(name.size());
  for (const char c : name) {
    if (c == '\\' || c == '%' || c == '_') pattern += '\\';
    pattern += c == '*' ? '_' : c;
  }
  return pattern;
}

QCoro::Task<RootLookup::Found> RootLookup::run(std::function<QCoro::Task<Found>()> lookup) {
  // A lookup is already running, so this caller waits for its result, success or failure, and
  // `lookup` is not called.
  if (flight_) {
    FlightWaiter waiter{flight_};
    co_return co_await waiter;
  }
  auto flight = std::make_shared<Flight>();
  // Must be set before the await below, or a call arriving while the lookup is suspended would
  // start a second one.
  flight_ = flight;
  auto found = co_await lookup();
  // The order matters from here: the result is stored before anyone is resumed to read it, and
  // `flight_` is cleared so that a resumed caller asking again starts a new lookup. The local
  // pointer keeps the flight alive meanwhile.
  flight->result = found;
  flight_.reset();
  // Taken out of the flight first, so the loop walks a list that resumed code cannot change.
  const auto waiters = std::move(flight->waiters);
  for (const auto waiter : waiters) waiter.resume();
  co_return found;
}

models::DisplayContent display_form(const std::string& text) {
  models::DisplayContent shown;
  auto parsed = ParsedDocument::parse(text);
  if (!parsed) {
    shown.display = text;
    return shown;
  }
  const bool frontmatter_hidden = parsed->hides_frontmatter();
  const bool comment_hidden = parsed->hides_comment();
  shown.display = parsed->display_content();
  shown.was_hidden = frontmatter_hidden || comment_hidden;
  // The raw block is handed over only when it was hidden; a frontmatter that stays visible is
  // already part of the display text.
  if (frontmatter_hidden) shown.raw_frontmatter = parsed->raw_frontmatter;
  shown.html_comment_hidden = comment_hidden;
  return shown;
}

}  // namespace mw::services::notes
