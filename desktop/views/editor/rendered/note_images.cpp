/*
 * Turns an address into a path in two stages: first on the text alone, then on the disk, one
 * component at a time from the note's folder down. The helpers share no state, and the first check
 * that fails ends the whole lookup with an empty result. The order matters: the scheme is looked
 * for in the address as written, while components are split only after decoding, so "%2e%2e" is
 * judged as the ".." it stands for.
 */
#include "desktop/views/editor/rendered/note_images.hpp"

#include <string>
#include <system_error>
#include <vector>

namespace mw::views::editor::rendered {

namespace {

int note_image_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None for a "%" not followed by two hex digits, or a decoded NUL.
std::optional<std::string> note_image_percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must exist before they are read: in "a%2" the "%" is at 1, and 1 + 2 reaches the
    // size 3, so the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = note_image_hex_digit(text[i + 1]);
    const int low = note_image_hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // A NUL would end the name early where the system takes C strings, so the file opened could
  // differ from the one named.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

// "name:" at the start, as a URL's scheme is written.
bool note_image_has_scheme(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(address[0])) return false;
  // A slash is not among the characters allowed here, so "img/a:b.png" has no scheme although it
  // has a colon.
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = address[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::vector<std::string> note_image_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The last part sets start to one past the size, which ends the loop. "a//./b" gives "a" and
  // "b"; ".." is kept for the caller to refuse.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> resolve_note_image(std::string_view address,
                                                        const std::filesystem::path& note_folder) {
  if (address.empty() || note_folder.empty() || !note_folder.is_absolute()) return std::nullopt;
  if (note_image_has_scheme(address) || address.starts_with("//")) return std::nullopt;
  // As a relative link: the query and the fragment name no file.
  address = address.substr(0, address.find_first_of("?#"));
  const std::optional<std::string> decoded = note_image_percent_decoded(address);
  if (!decoded || decoded->empty()) return std::nullopt;

  std::error_code error;
  // This follows links, so the note's folder may itself be reached through one; only the steps
  // below it may not.
  const std::filesystem::file_status folder_status = std::filesystem::status(note_folder, error);
  if (error || !std::filesystem::is_directory(folder_status)) return std::nullopt;

  std::string_view relative = *decoded;
  if (relative.starts_with('/')) {
    // An absolute path counts only when it lies inside the folder.
    const std::string folder = note_folder.lexically_normal().generic_string();
    const std::string_view inside = std::string_view(folder).ends_with('/')
                                        ? std::string_view(folder).substr(0, folder.size() - 1)
                                        : std::string_view(folder);
    // The slash after the prefix must match too: with the folder "/n/ab", "/n/abc/x.png" starts
    // with the folder's text but lies beside it.
    if (!relative.starts_with(inside) || relative.size() <= inside.size() || relative[inside.size()] != '/') {
      return std::nullopt;
    }
    relative.remove_prefix(inside.size() + 1);
  }

  const std::vector<std::string> parts = note_image_components(relative);
  if (parts.empty()) return std::nullopt;
  std::filesystem::path path = note_folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return std::nullopt;
    path /= parts[i];
    // Each step as it is, not as a link it might be would lead.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error || std::filesystem::is_symlink(status)) return std::nullopt;
    const bool last = i + 1 == parts.size();
    if (last ? !std::filesystem::is_regular_file(status) : !std::filesystem::is_directory(status)) {
      return std::nullopt;
    }
  }
  return path;
}

}  // namespace mw::views::editor::rendered
