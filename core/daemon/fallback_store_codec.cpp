#include "core/daemon/fallback_store_codec.hpp"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw {

std::optional<std::string> parse_fallback_store(std::string& text, TokenEntries& out) {
  rapidjson::Document document;
  document.ParseInsitu(text.data());
  if (document.HasParseError()) {
    return std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at byte " +
           std::to_string(document.GetErrorOffset());
  }
  if (!document.IsObject()) return "not a JSON object";
  for (const auto& member : document.GetObject()) {
    if (!member.value.IsString()) return "a value is not a string";
    const std::string_view key(member.name.GetString(), member.name.GetStringLength());
    const std::string_view value(member.value.GetString(), member.value.GetStringLength());
    // An escaped lone surrogate ("\udc00") reads as bytes that are no UTF-8:
    // written back as they are, they would leave a file no reader takes.
    if (!security::is_well_formed_utf8(key) || !security::is_well_formed_utf8(value)) return "a text is not UTF-8";
    out.insert_or_assign(std::string(key), SecretString(std::string(value)));
  }
  return std::nullopt;
}

Result<std::filesystem::path> keep_malformed_store_aside(const std::filesystem::path& file) {
  for (int number = 1; number <= 100; ++number) {
    std::filesystem::path aside = file;
    aside += number == 1 ? std::string(".malformed") : ".malformed-" + std::to_string(number);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return std::unexpected(Error::io("cannot rename it: " + os_error_message(errno)));
  }
  return std::unexpected(Error::io("a hundred earlier ones are kept beside it already"));
}

Result<FallbackStoreLock> FallbackStoreLock::take(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / std::string(fallback_lock_file);
  const auto failed = [&] {
    return std::unexpected(
        Error::keychain("failed to lock fallback auth store " + display_path(path) + ": " + os_error_message(errno)));
  };
  security::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.is_open()) {
    if (errno == ENOENT) return FallbackStoreLock{};
    return failed();
  }
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return failed();
  }
  FallbackStoreLock lock;
  lock.fd_ = std::move(fd);
  return lock;
}

}  // namespace mw
