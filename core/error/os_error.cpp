#include "core/error/os_error.hpp"

#include <fmt/format.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/utf8.hpp"

namespace mw {
namespace {

// strerror_r comes in two shapes: the XSI one fills the buffer and returns
// an int, the GNU one returns a pointer that may or may not be the buffer.
[[maybe_unused]] const char* strerror_text(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_text(const char* result, const char*) { return result; }

// ICU takes 32-bit lengths, so long inputs go through in pieces.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

// A cut before a byte that is no continuation byte, or after four
// continuation bytes in a row, splits no character and no ill-formed
// subpart (neither is longer than four bytes).
std::size_t chunk_end(std::string_view bytes, std::size_t begin) {
  const std::size_t limit = begin + chunk_bytes;
  if (limit >= bytes.size()) return bytes.size();
  for (std::size_t cut = limit; cut + 3 >= limit && cut > begin; --cut) {
    if (!utf8::is_continuation(bytes[cut])) return cut;
  }
  return limit;
}

// Appends one chunk, repaired; false when ICU fails.
bool append_lossy(std::string& out, std::string_view chunk, std::vector<UChar>& utf16) {
  // Each input byte yields at most one UTF-16 unit.
  utf16.resize(std::max<std::size_t>(chunk.size(), 1));
  int32_t utf16_length = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length,
                       chunk.data(), static_cast<int32_t>(chunk.size()), 0xFFFD, &substitutions,
                       &status);
  if (U_FAILURE(status)) return false;
  if (substitutions == 0) {
    out += chunk;
    return true;
  }
  // Each UTF-16 unit yields at most three UTF-8 bytes.
  const std::size_t start = out.size();
  out.resize(start + 3 * static_cast<std::size_t>(utf16_length) + 1);
  int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data() + start, static_cast<int32_t>(out.size() - start), &utf8_length,
              utf16.data(), utf16_length, &status);
  if (U_FAILURE(status)) {
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<std::size_t>(utf8_length));
  return true;
}

}  // namespace

std::string os_error_message(int errnum) {
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(errnum, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0')
    return fmt::format("Unknown error {} (os error {})", errnum, errnum);
  return fmt::format("{} (os error {})", text, errnum);
}

std::string display_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::vector<UChar> utf16;
  for (std::size_t begin = 0; begin < bytes.size();) {
    const std::size_t end = chunk_end(bytes, begin);
    const std::string_view chunk = bytes.substr(begin, end - begin);
    // ICU fails only on memory exhaustion here; show a replacement rather
    // than bytes that were never checked.
    if (!append_lossy(out, chunk, utf16)) out += "\xEF\xBF\xBD";
    begin = end;
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return display_lossy(path.native()); }

}  // namespace mw
