#include "core/notefiles/kept_aside.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"

namespace mw::file_note {

namespace {

std::atomic<std::uint64_t> kept_counter{0};

}  // namespace

std::string kept_aside_name(std::string_view final_name) {
  return fmt::format(".{}.kept.{}.{}", final_name, static_cast<long long>(::getpid()),
                     kept_counter.fetch_add(1, std::memory_order_relaxed));
}

KeptAside::KeptAside(const platform::FileSystem& fs, const platform::Clock& clock) : fs_(fs), clock_(clock) {}

KeptAside::~KeptAside() {
  std::vector<std::filesystem::path> surfaced;
  const std::scoped_lock lock(mutex_);
  for (Entry& entry : entries_) (void)look(entry, true, surfaced);
}

void KeptAside::keep(int directory, std::string name, security::UniqueFd file, std::string_view seen,
                     std::filesystem::path shown) {
  Entry entry{.directory = security::UniqueFd(::fcntl(directory, F_DUPFD_CLOEXEC, 0)),
              .name = std::move(name),
              .file = std::move(file),
              .seen_hash = security::compute_content_hash(seen),
              .shown = std::move(shown),
              .since = clock_.monotonic_now()};
  spdlog::info("A replaced note file is kept until no other program can write into it path={} kept_as={}",
               display_path(entry.shown), entry.name.empty() ? std::string("(no name)") : entry.name);
  const std::scoped_lock lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::filesystem::path> KeptAside::look_again() {
  std::vector<std::filesystem::path> surfaced;
  const std::scoped_lock lock(mutex_);
  std::erase_if(entries_, [&](Entry& entry) { return look(entry, false, surfaced) == Look::Done; });
  return surfaced;
}

KeptAside::Look KeptAside::look(Entry& entry, bool last, std::vector<std::filesystem::path>& surfaced) const {
  const int dir = entry.directory.get();
  if (!entry.name.empty()) {
    // A name moved or removed by someone else is in their hands now.
    struct stat named {};
    struct stat held {};
    if (fs_.fstatat(dir, entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(entry.file.get(), &held) != 0 || !same_file(named, held)) {
      return Look::Done;
    }
  }
  const bool leased = fs_.set_lease(entry.file.get(), F_RDLCK) == 0;
  const bool written_into = !leased && errno == EAGAIN;
  const auto release = [&] {
    if (leased) (void)fs_.set_lease(entry.file.get(), F_UNLCK);
  };
  if (written_into && !last) return Look::Keep;
  auto text = security::read_from_start(entry.file.get());
  if (!text) {
    release();
    return last ? Look::Done : Look::Keep;
  }
  if (security::compute_content_hash(*text) != entry.seen_hash) {
    release();
    auto copy = entry.name.empty() ? cleanup::write_conflict_copy(entry.shown, *text)
                                   : cleanup::move_to_conflict_copy_at(dir, entry.name, entry.shown, fs_);
    if (!copy) {
      spdlog::error("A note file another program wrote into could not be kept as a copy path={} kept_as={} error={}",
                    display_path(entry.shown), entry.name, copy.error().display());
      return last ? Look::Done : Look::Keep;
    }
    spdlog::warn("Another program wrote into a replaced note file; its text is kept beside the note path={} copy={}",
                 display_path(entry.shown), display_path(*copy));
    surfaced.push_back(std::move(*copy));
    return Look::Done;
  }
  if (written_into) {
    // Still open for writing as the program ends: a name it can be found by.
    if (!entry.name.empty()) {
      if (auto copy = cleanup::move_to_conflict_copy_at(dir, entry.name, entry.shown, fs_)) {
        surfaced.push_back(std::move(*copy));
      }
    }
    return Look::Done;
  }
  if (leased) {
    if (!entry.name.empty()) {
      if (fs_.unlinkat(dir, entry.name.c_str(), 0) != 0) {
        release();
        return last ? Look::Done : Look::Keep;
      }
      entry.name.clear();
      // A writer whose open came as the name went broke the lease: what it
      // writes is looked at once it closes.
      if (fs_.lease_held(entry.file.get()) != F_RDLCK) {
        release();
        return last ? Look::Done : Look::Keep;
      }
    }
    release();
    return Look::Done;
  }
  // No lease can tell whether someone writes: freed once it has stayed
  // unchanged a while.
  if (!last && clock_.monotonic_now() - entry.since < unleased_keep) return Look::Keep;
  if (!entry.name.empty()) (void)fs_.unlinkat(dir, entry.name.c_str(), 0);
  return Look::Done;
}

}  // namespace mw::file_note
