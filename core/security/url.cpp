#include "core/security/url.hpp"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/security/path.hpp"

namespace mw::security {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Answers -1 for anything else; the number parser and the percent decoder test for that before
// they use the value.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters alone, so the locale has no say and bytes above 0x7F must match exactly. The
// size test comes first because std::equal reads prefix.size() characters of `text`.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return to_lower(a) == to_lower(b); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

// 0.0.0.0 is included for the IPv4-mapped rule; the host rule reaches it
// through its literal first, so the two rules agree.
bool is_internal_ipv4(std::uint32_t address) {
  // The address is in host byte order, first octet on top. Masking the second octet with 0xF0
  // covers 172.16 to 172.31 in one test: 31 gives 16, while 32 gives 32.
  const std::uint32_t first = address >> 24;
  const std::uint32_t second = (address >> 16) & 0xFF;
  return address == 0 || first == 10 || first == 127 || (first == 169 && second == 254) ||
         (first == 172 && (second & 0xF0) == 16) || (first == 192 && second == 168);
}

// ---- IPv4 number forms -------------------------------------------------------------

// One dotted part in decimal, octal ("0" prefix) or hexadecimal ("0x"),
// saturated just above 32 bits: larger values fail every later check anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    // For "0x" alone nothing is left, the loop below does not run and the part counts as 0.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t saturated = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_value(c);
    // The radix test refuses 8 and 9 after a leading zero: "08" is no number, while "010" is 8.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Capping at each digit keeps the product within 2^36, so a long run of digits cannot wrap
    // round to a small address.
    value = std::min(saturated, value * radix + static_cast<unsigned>(digit));
  }
  return value;
}

// Splits on "." and drops one empty last part, as both checks below do.
std::vector<std::string_view> ipv4_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t dot = text.find('.', begin);
    parts.push_back(text.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  // "1.2.3.4." splits into five parts and becomes four. After two trailing dots one empty part
  // stays. The list is never empty, which the callers' back() relies on.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

bool ends_in_number(std::string_view domain) {
  const auto parts = ipv4_parts(domain);
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  // An all-digit last part counts even when it is no valid number, such as "08", so the host is
  // then refused as bad IPv4 instead of passing as a name.
  if (std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view domain) {
  const auto parts = ipv4_parts(domain);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills every octet the earlier ones leave.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  // With one number the limit is 2^32, with two 2^24, with four 256. The capped value 2^32 is
  // refused in each case.
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // For "127.1" the last number gives 1 and 127 << 24 is added, which makes 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// ---- IPv6 ------------------------------------------------------------------------

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// glibc's inet_pton accepts exactly the IPv6 texts of the WHATWG IPv6
// parser (compression standing for at least one piece, at most four hex
// digits a piece, an embedded IPv4 part without leading zeros), with the
// same result.
std::optional<Ipv6Pieces> parse_ipv6(std::string_view text) {
  // inet_pton stops at the first NUL, so whatever followed it would go unseen.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  in6_addr parsed{};
  if (::inet_pton(AF_INET6, std::string(text).c_str(), &parsed) != 1) return std::nullopt;
  Ipv6Pieces address{};
  for (std::size_t i = 0; i < address.size(); ++i) {
    // The bytes are in network order, the even one being the high half: 0xFE and 0x80 make 0xFE80.
    address[i] = static_cast<std::uint16_t>((parsed.s6_addr[2 * i] << 8) | parsed.s6_addr[2 * i + 1]);
  }
  return address;
}

// Lower-case hexadecimal, the first longest run of two or more zero pieces
// compressed to "::", no embedded IPv4.
std::string serialize_ipv6(const Ipv6Pieces& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison below keeps
  // the first of two equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      compress = i;
      best_length = end - i;
    }
    i = end;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress == i) {
      // A piece before the run has already written its colon, so one more completes "::"; at the
      // start both are needed. For ::1 the run covers pieces 0 to 6, i moves to 6, the loop steps
      // on to 7 and appends "1".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// ---- domains -----------------------------------------------------------------------

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hexadecimal digits after it is copied as it stands. Decoding happens once:
    // "%2541" becomes "%41", whose "%" parse_host then refuses.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Non-transitional UTS #46 with the Bidi and ContextJ checks, without the
// STD3 rules; the hyphen and DNS-length checks are off, so their errors are
// ignored. The instance is immutable once made, so threads share it.
const UIDNA* uts46() {
  // A function-local static is built once even when threads arrive together. A failed opening is
  // kept as null, so later calls answer null too and domain_to_ascii refuses the name.
  static const std::unique_ptr<UIDNA, decltype(&uidna_close)> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, decltype(&uidna_close)>(idna, &uidna_close);
  }();
  return instance.get();
}

constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool needs_idna(std::string_view domain) {
  if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return true;
  }
  for (std::size_t begin = 0;;) {
    if (starts_with_ignoring_case(domain.substr(begin), "xn--")) return true;
    const std::size_t dot = domain.find('.', begin);
    if (dot == std::string_view::npos) return false;
    begin = dot + 1;
  }
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_idna(domain)) {
    // For such names UTS #46 only lower-cases, and ICU would add errors the
    // standard does not check.
    std::string out(domain);
    std::transform(out.begin(), out.end(), out.begin(), to_lower);
    if (out.empty()) return std::nullopt;
    return out;
  }
  const UIDNA* idna = uts46();
  // ICU takes the length as a signed 32-bit number, so a longer name must be turned away before
  // the cast.
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  std::string out(std::max<std::size_t>(64, 2 * domain.size()), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // On overflow ICU answers the length it needs, and the second attempt gets just that much.
      // Having no room for a terminator is then a mere warning, which U_FAILURE does not count.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // ICU reports bad labels in info.errors while status stays a success, so both have to be
    // checked.
    if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0 || length <= 0) {
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Applied to the converted name, so it also catches characters that arrived percent-encoded:
  // "a%2Fb" decodes to "a/b" and is refused.
  if (byte <= 0x20 || byte == 0x7F) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// ---- URLs ----------------------------------------------------------------------------

enum class HostKind { domain, ipv4, ipv6 };

struct Host {
  HostKind kind;
  std::string serialized;  // lower-case name, dotted IPv4, bracketed IPv6
};

std::optional<Host> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{HostKind::ipv6, '[' + serialize_ipv6(*address) + ']'};
  }
  // Undecodable bytes become U+FFFD, which IDNA then refuses.
  const std::string domain = display_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii || std::any_of(ascii->begin(), ascii->end(), is_forbidden_domain_code_point)) {
    return std::nullopt;
  }
  if (ends_in_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Host{HostKind::ipv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::domain, std::move(*ascii)};
}

// Carries the host and whether a backslash stood among the slashes after the scheme or ended the
// authority. validate_url refuses the URL on that flag.
struct ParsedUrl {
  Host host;
  bool backslash_before_path = false;
};

// Reads scheme, userinfo, host and port of a text that starts with "http://"
// or "https://"; path, query and fragment cannot make such a URL fail.
std::optional<ParsedUrl> parse_http_url(std::string_view text) {
  std::string input;
  {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    for (std::size_t i = begin; i < end; ++i) {
      // Tabs and line breaks vanish wherever they stand, as in the WHATWG URL parser, so a host
      // split by a tab is judged as the joined name.
      if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input += text[i];
    }
  }
  const std::string_view url = input;
  std::size_t p = url.find(':') + 1;
  bool backslash = false;
  while (p < url.size() && (url[p] == '/' || url[p] == '\\')) backslash |= url[p++] == '\\';

  std::size_t authority_end = url.find_first_of("/\\?#", p);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  if (authority_end < url.size() && url[authority_end] == '\\') backslash = true;
  std::string_view authority = url.substr(p, authority_end - p);

  // The host follows the last "@"; everything before it is userinfo.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    if (authority.empty()) return std::nullopt;
  }
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    // Colons between brackets belong to the IPv6 address: in "[::1]:80" the one found is the one
    // before 80.
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return std::nullopt;
  if (colon != std::string_view::npos) {
    std::uint32_t port = 0;
    for (const char c : authority.substr(colon + 1)) {
      if (!is_digit(c)) return std::nullopt;
      // Capped so that many digits cannot overflow: 99999 ends as 65536 and is refused. A colon
      // with no digits after it leaves 0 and passes.
      port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
    }
    if (port > 65535) return std::nullopt;
  }
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  return ParsedUrl{std::move(*host), backslash};
}

std::unexpected<Error> refuse_url(std::string message) {
  return std::unexpected(Error::security(std::move(message)));
}

bool is_internal(const Host& host) {
  // The IPv6 spelling still has its brackets here; is_internal_host takes them off.
  if (host.kind != HostKind::domain) return is_internal_host(host.serialized);
  // "localhost." is the same name as "localhost", and HTTP clients such as
  // libcurl answer every name below "localhost" with the loopback address
  // without asking DNS.
  std::string_view name = host.serialized;
  while (name.ends_with('.')) name.remove_suffix(1);
  return is_internal_host(name) || name.ends_with(".localhost");
}

// Narrower than is_internal: private ranges such as 10.x do not count, since they may belong to
// other machines.
bool is_loopback(const Host& host) {
  switch (host.kind) {
    case HostKind::domain: {
      std::string_view name = host.serialized;
      while (name.ends_with('.')) name.remove_suffix(1);
      return name == "localhost" || name.ends_with(".localhost");
    }
    case HostKind::ipv4:
      return host.serialized.starts_with("127.");
    case HostKind::ipv6: {
      const auto address = parse_ipv6(std::string_view(host.serialized).substr(1, host.serialized.size() - 2));
      if (!address) return false;
      const bool leading_zeros = std::all_of(address->begin(), address->begin() + 5, [](auto p) { return p == 0; });
      // With pieces 0 to 6 all zero, ::1 counts as loopback and :: does not.
      if (leading_zeros && (*address)[5] == 0 && (*address)[6] == 0) return (*address)[7] == 1;
      return leading_zeros && (*address)[5] == 0xFFFF && ((*address)[6] >> 8) == 127;
    }
  }
  return false;
}

}  // namespace

Result<std::string> validate_url(std::string_view text, UrlSource source) {
  const std::string_view url = trim_white_space(text);
  if (url.empty()) return refuse_url("URL is empty");
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return refuse_url("URL must use http:// or https:// protocol");
  }
  // The length is given because the literal would otherwise end at its leading NUL. The test has
  // to precede parsing, which drops line breaks without a word.
  if (url.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
    return refuse_url("URL contains invalid characters");
  }
  const auto parsed = parse_http_url(url);
  // The caller hands the text, not our reading of it, to its HTTP client,
  // which takes a backslash as part of the authority: for
  // "http://a.example\@127.0.0.1/" it would connect to 127.0.0.1.
  if (!parsed || parsed->backslash_before_path) return refuse_url("invalid URL format");
  if (parsed->host.serialized.empty()) return refuse_url("URL missing host");
  // A URL the user configured may point into the local network; a received one may not.
  if (source == UrlSource::Received && is_internal(parsed->host)) return refuse_url("URL targets internal network");
  return std::string(url);
}

Result<std::string> validate_credential_url(std::string_view text, UrlSource source) {
  auto url = validate_url(text, source);
  // A refusal by the first check and an https URL both go back unchanged; only plain http needs
  // the host looked at again.
  if (!url || url->starts_with("https://")) return url;
  const auto parsed = parse_http_url(*url);
  // A received http URL never passes this function, because validate_url has already refused the
  // loopback hosts accepted here.
  if (!parsed || !is_loopback(parsed->host)) {
    return refuse_url("refusing to send credentials over plain http to a host other than this machine; use an https:// URL");
  }
  return url;
}

Result<std::string> validate_endpoint_url(std::string_view url, bool with_credentials) {
  // Both branches use UserConfigured, so internal hosts are allowed; credentials add the demand
  // for https unless the host is loopback.
  return with_credentials ? validate_credential_url(url, UrlSource::UserConfigured)
                          : validate_url(url, UrlSource::UserConfigured);
}

bool is_internal_host(std::string_view host) noexcept {
  const std::string_view text = trim_white_space(host);
  // Empty text and mismatched brackets count as internal, so a caller that refuses internal hosts
  // refuses malformed ones as well.
  if (text.empty()) return true;
  const bool opens = text.starts_with('[');
  if (opens != text.ends_with(']')) return true;
  std::string_view inner = text;
  if (opens) {
    inner = text.substr(1, text.size() - 2);
    if (inner.empty() || inner.find_first_of("[]") != std::string_view::npos) return true;
  }
  for (const std::string_view name : {"localhost", "127.0.0.1", "0.0.0.0", "::1", "0:0:0:0:0:0:0:1"}) {
    if (equals_ignoring_case(inner, name)) return true;
  }
  // Goes by the spelling before inet_pton has a say: "::ffff:127.999" counts as internal though it
  // is no valid address.
  if (starts_with_ignoring_case(inner, "::ffff:127.") || starts_with_ignoring_case(inner, "::ffff:0.")) {
    return true;
  }
  // No address text is this long; a NUL would cut the text inet_pton sees.
  char buffer[64] = {};
  // At most 63 characters are copied, so the zero-filled buffer keeps its terminator.
  if (inner.size() >= sizeof buffer || inner.find('\0') != std::string_view::npos) return false;
  std::copy(inner.begin(), inner.end(), buffer);
  in_addr ipv4{};
  // inet_pton stores network byte order, while is_internal_ipv4 shifts its octets out of a
  // host-order number.
  if (::inet_pton(AF_INET, buffer, &ipv4) == 1) return is_internal_ipv4(ntohl(ipv4.s_addr));
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, buffer, &ipv6) == 1) {
    std::array<std::uint8_t, 16> octets{};
    std::memcpy(octets.data(), &ipv6, octets.size());
    return is_internal_ipv6(octets);
  }
  return false;
}

bool is_internal_ipv6(const std::array<std::uint8_t, 16>& address) noexcept {
  const auto zero_up_to = [&](std::size_t end) {
    return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(end),
                       [](std::uint8_t octet) { return octet == 0; });
  };
  // Takes :: and ::1 together: fifteen zero octets and a last one of 0 or 1.
  if (zero_up_to(15) && address[15] <= 1) return true;
  // The mask drops the lowest bit, so 0xFC and 0xFD both match: the unique local range fc00::/7.
  if ((address[0] & 0xFE) == 0xFC) return true;
  // Link-local fe80::/10, where the second octet runs from 0x80 to 0xBF.
  if (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) return true;
  if (zero_up_to(10) && address[10] == 0xFF && address[11] == 0xFF) {
    const std::uint32_t ipv4 = (std::uint32_t{address[12]} << 24) | (std::uint32_t{address[13]} << 16) |
                               (std::uint32_t{address[14]} << 8) | address[15];
    return is_internal_ipv4(ipv4);
  }
  return false;
}

}  // namespace mw::security
