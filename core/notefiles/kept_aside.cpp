#include "core/notefiles/kept_aside.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <random>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/staging.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::file_note {

namespace {

using security::UniqueFd;

// The numbers of this process's hidden names: from a random point, so that
// another process under the same process id (of another PID namespace, or
// an ended one whose id came round again) names other files, and this one
// tells its own from what such a process left.
struct KeptNumbers {
  KeptNumbers() : first(drawn_start()), next(first) {}
  static std::uint64_t drawn_start() {
    std::random_device random;
    const std::uint64_t drawn = (static_cast<std::uint64_t>(random()) << 32) | random();
    constexpr std::uint64_t span = std::uint64_t{1} << 40;
    return span + drawn % span;
  }
  const std::uint64_t first;
  std::atomic<std::uint64_t> next;
};

KeptNumbers& kept_numbers() {
  static KeptNumbers numbers;
  return numbers;
}

// Whether this process named the hidden file `kept`.
bool named_here(const KeptName& kept) {
  const KeptNumbers& numbers = kept_numbers();
  return kept.pid == ::getpid() && kept.number >= numbers.first &&
         kept.number < numbers.next.load(std::memory_order_relaxed);
}

constexpr std::string_view marker = ".kept.";
constexpr std::string_view no_mark = "none";

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hex_digits(std::string_view text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Who may still write into a kept file.
enum class Hold {
  Leased,   // a read lease is held: no one has it open for writing
  Writing,  // open for writing somewhere
  Unknown,  // no lease, and the process table cannot tell
  Free,     // no lease, and no process holds it for writing
};

}  // namespace

// Who holds the files of one look open for writing, asked of the process
// table once for all of them, and only if a lease cannot tell of one.
class KeptAside::Writers {
 public:
  Writers(const platform::FileSystem& fs, std::vector<struct stat> files) : fs_(fs), files_(std::move(files)) {}

  platform::OpenForWriting of(const struct stat& file) {
    if (!answers_) answers_ = fs_.open_for_writing(files_);
    for (std::size_t at = 0; at < files_.size(); ++at) {
      if (same_file(files_[at], file)) return (*answers_)[at];
    }
    return fs_.open_for_writing(file);
  }

 private:
  const platform::FileSystem& fs_;
  std::vector<struct stat> files_;
  std::optional<std::vector<platform::OpenForWriting>> answers_;
};

namespace {

Hold hold_of(const platform::FileSystem& fs, int fd, const struct stat& file, KeptAside::Writers* writers) {
  const bool leased = fs.set_lease(fd, F_RDLCK) == 0;
  if (!leased && errno == EAGAIN) return Hold::Writing;
  // Where programs beyond this kernel write the file, neither a lease nor
  // the process table can say that no one does.
  if (!fs.seen_by_this_kernel(fd)) {
    if (leased) (void)fs.set_lease(fd, F_UNLCK);
    return Hold::Unknown;
  }
  const platform::OpenForWriting found = writers ? writers->of(file) : fs.open_for_writing(file);
  // A lease sees no descriptor held by path only, which its holder can
  // still open for writing once the file has no name.
  if (found.held) {
    if (leased) (void)fs.set_lease(fd, F_UNLCK);
    return Hold::Writing;
  }
  if (leased) return Hold::Leased;
  return found.known ? Hold::Free : Hold::Unknown;
}

void release(const platform::FileSystem& fs, int fd, Hold hold) {
  if (hold == Hold::Leased) (void)fs.set_lease(fd, F_UNLCK);
}

// What a kept file holds now, none where it cannot be read or is larger
// than any note: what it holds then is no text the write read.
std::optional<std::string> text_of(const platform::FileSystem& fs, int fd) {
  return read_at_most(fs, fd, security::max_note_content_length);
}

}  // namespace

std::string kept_mark(std::string_view text) { return security::compute_content_hash(text).substr(0, 16); }

std::string kept_file_name(std::string_view final_name, std::string_view mark) {
  return fmt::format(".{}{}{}.{}.{}", final_name, marker, static_cast<long long>(::getpid()),
                     kept_numbers().next.fetch_add(1, std::memory_order_relaxed), mark.empty() ? no_mark : mark);
}

std::optional<KeptName> read_kept_name(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  const auto at = name.rfind(marker);
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  std::string_view rest = name.substr(at + marker.size());
  std::vector<std::string_view> parts;
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
    parts.push_back(rest.substr(0, dot));
  }
  parts.push_back(rest);
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  if (!digits(parts[0]) || !digits(parts[1])) return std::nullopt;
  std::string mark;
  if (parts.size() == 3) {
    if (!hex_digits(parts[2]) && parts[2] != no_mark) return std::nullopt;
    if (parts[2] != no_mark) mark = parts[2];
  }
  long long pid = 0;
  if (std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), pid).ec != std::errc() || pid <= 0) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  if (std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), number).ec != std::errc()) {
    return std::nullopt;
  }
  return KeptName{.final_name = std::string(name.substr(1, at - 1)),
                  .pid = static_cast<pid_t>(pid),
                  .number = number,
                  .mark = mark};
}

KeptAside::KeptAside(const platform::FileSystem& fs, const platform::Clock& clock, std::chrono::milliseconds interval)
    : fs_(fs), clock_(clock), interval_(interval) {
  // The last look logs as a static keeper goes: the logger is made first,
  // so that it goes after.
  (void)spdlog::default_logger_raw();
}

KeptAside::~KeptAside() {
  const std::unique_lock timer(timer_mutex_);
  if (!forked_copy()) {
    if (timer_ && timer_->joinable()) {
      timer_->request_stop();
      timer_->join();
    }
  } else {
    // A copy in a forked child: its parent's timer is no thread here, so
    // there is nothing to join, and its handle is let go unread rather
    // than detached; the wait it waited in would wait for it forever if
    // destroyed, and is let go too (a few bytes stay allocated).
    static_cast<void>(timer_.release());
    static_cast<void>(wake_.release());
  }
  ending_ = true;
  // A copy's block taken out in the last look displaces a file of its own,
  // looked at in turn.
  for (int pass = 0; pass < 3; ++pass) {
    look_all(true);
    const std::scoped_lock lock(mutex_);
    if (entries_.empty()) break;
  }
}

std::shared_ptr<const UniqueFd> KeptAside::folder_of(int directory) {
  struct stat folder {};
  if (fs_.fstat(directory, &folder) == 0) {
    for (const Entry& entry : entries_) {
      if (same_file(entry.folder, folder)) return entry.directory;
    }
  }
  return std::make_shared<const UniqueFd>(fs_.duplicate(directory));
}

void KeptAside::keep(int directory, std::string name, const struct stat& file, std::string_view seen,
                     std::filesystem::path shown) {
  Entry entry{.name = std::move(name),
              .identity = file,
              .seen_hash = security::compute_content_hash(seen),
              .shown = std::move(shown),
              .since = clock_.monotonic_now()};
  (void)fs_.fstat(directory, &entry.folder);
  {
    const std::scoped_lock lock(mutex_);
    entry.directory = folder_of(directory);
    entries_.push_back(std::move(entry));
    woken_ = true;
  }
  wake_timer();
}

void KeptAside::keep_open(UniqueFd file, const struct stat& status, std::string_view seen,
                          std::filesystem::path shown) {
  Entry entry{.identity = status,
              .file = std::move(file),
              .seen_hash = security::compute_content_hash(seen),
              .shown = std::move(shown),
              .since = clock_.monotonic_now()};
  {
    const std::scoped_lock lock(mutex_);
    entries_.push_back(std::move(entry));
    woken_ = true;
  }
  wake_timer();
}

std::chrono::nanoseconds KeptAside::next_look() const {
  std::chrono::nanoseconds next = interval_;
  const auto now = clock_.monotonic_now();
  for (const Entry& entry : entries_) {
    // A file is looked at again as soon as it has settled, then at each
    // interval.
    const auto due = entry.since + settle_age - now;
    if (due > std::chrono::nanoseconds::zero() && due < next) next = due + std::chrono::milliseconds(1);
  }
  return next;
}

void KeptAside::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool woken = wake_->wait_for(lock, stop, next_look(), [this] { return woken_; });
    woken_ = false;
    if (stop.stop_requested()) return;
    // A file kept meanwhile: the wait is measured again.
    if (woken) continue;
    lock.unlock();
    look_all(false);
    lock.lock();
    if (entries_.empty()) {
      timing_ = false;
      return;
    }
  }
}

std::vector<std::filesystem::path> KeptAside::look_again() {
  look_all(false);
  return take_copies();
}

std::vector<std::filesystem::path> KeptAside::take_copies() {
  const std::scoped_lock lock(mutex_);
  std::vector<std::filesystem::path> copies;
  for (auto& made : std::exchange(copies_, {})) copies.push_back(std::move(made.second));
  return copies;
}

std::vector<std::filesystem::path> KeptAside::take_copies(const std::filesystem::path& shown) {
  const std::scoped_lock lock(mutex_);
  std::vector<std::filesystem::path> copies;
  std::erase_if(copies_, [&](std::pair<std::filesystem::path, std::filesystem::path>& made) {
    if (made.first != shown) return false;
    copies.push_back(std::move(made.second));
    return true;
  });
  return copies;
}

void KeptAside::saw(const std::filesystem::path& file, std::string_view text) {
  const std::scoped_lock lock(mutex_);
  seen_[file.lexically_normal()] = security::compute_content_hash(text);
}

std::optional<std::string> KeptAside::last_seen(const std::filesystem::path& file) const {
  const std::scoped_lock lock(mutex_);
  const auto found = seen_.find(file.lexically_normal());
  if (found == seen_.end()) return std::nullopt;
  return found->second;
}

std::size_t KeptAside::size() const {
  const std::scoped_lock lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(entries_, [](const Entry& entry) { return !entry.copy; }));
}

void KeptAside::said(const std::filesystem::path& shown, std::filesystem::path copy) {
  const std::scoped_lock lock(mutex_);
  copies_.emplace_back(shown, std::move(copy));
}

void KeptAside::look_all(bool last) {
  const std::scoped_lock looking(looking_);
  std::vector<Entry> taken;
  {
    const std::scoped_lock lock(mutex_);
    taken = std::exchange(entries_, {});
  }
  std::vector<struct stat> files;
  files.reserve(taken.size());
  for (const Entry& entry : taken) files.push_back(entry.identity);
  Writers writers(fs_, std::move(files));
  if (last) {
    // Of a note's named files, the latest is the one left for the next
    // start; the earlier ones are merged into it.
    std::set<std::filesystem::path> seen_later;
    for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry) {
      if (!entry->name.empty() && !entry->copy) entry->later_kept = !seen_later.insert(entry->shown).second;
    }
  }
  std::erase_if(taken, [&](Entry& entry) { return look(entry, last, writers) == Look::Done; });
  const std::scoped_lock lock(mutex_);
  // Those kept on come before any kept meanwhile, oldest first.
  for (Entry& entry : entries_) taken.push_back(std::move(entry));
  entries_ = std::move(taken);
  if (!last) bound_unknown();
}

void KeptAside::bound_unknown() {
  std::map<std::filesystem::path, std::size_t> named;
  std::map<std::filesystem::path, std::size_t> held;
  for (const Entry& entry : entries_) {
    if (!entry.unknown) continue;
    ++(entry.name.empty() ? held : named)[entry.shown];
  }
  // Oldest first: of a note's files whose writers cannot be known, the
  // newest keeps its hidden name; older ones, unchanged (their texts are
  // in the history), give theirs up and are held open, watched as before;
  // the oldest beyond the bound are let go after a last look.
  for (Entry& entry : entries_) {
    if (!entry.unknown || entry.name.empty() || named[entry.shown] <= most_unknown_per_note) continue;
    const int dir = entry.directory->get();
    UniqueFd fd(fs_.openat(dir, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (!fd.is_open() || fs_.fstat(fd.get(), &now) != 0 || !same_file(now, entry.identity)) continue;
    const auto text = text_of(fs_, fd.get());
    if (!text || security::compute_content_hash(*text) != entry.seen_hash) continue;
    if (!unlink_if_still(fs_, dir, entry.name, entry.identity)) continue;
    --named[entry.shown];
    ++held[entry.shown];
    entry.name.clear();
    entry.file = std::move(fd);
  }
  std::erase_if(entries_, [&](Entry& entry) {
    if (!entry.unknown || !entry.name.empty()) return false;
    std::size_t& count = held[entry.shown];
    // One a program opened just before it lost its name may be written
    // into a while yet.
    if (count <= most_held_per_note || clock_.monotonic_now() - entry.since < held_at_least) return false;
    --count;
    const auto text = text_of(fs_, entry.file.get());
    if (text && security::compute_content_hash(*text) != entry.seen_hash) {
      if (auto copy = cleanup::write_conflict_copy_without_id(entry.shown, *text)) {
        spdlog::warn("Another program wrote into a replaced note file; its text is kept beside the note path={} copy={}",
                     display_path(entry.shown), display_path(*copy));
        copies_.emplace_back(entry.shown, std::move(*copy));
      } else {
        return false;
      }
    }
    spdlog::warn(
        "A replaced note file another program may still write into is no longer watched; what it writes from "
        "now on is in no file path={}",
        display_path(entry.shown));
    return true;
  });
}

std::optional<KeptAside::Opened> KeptAside::open_for_look(const Entry& entry, bool last, Look& answer) {
  answer = Look::Keep;
  // Named a while first: a program whose open of the note's name was under
  // way as the file was displaced has reached it by then.
  if (!last && clock_.monotonic_now() - entry.since < settle_age) return std::nullopt;
  Opened opened{.fd = UniqueFd(fs_.openat(entry.directory->get(), entry.name.c_str(),
                                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))};
  // A name moved or removed by someone else is in their hands now; one that
  // cannot be opened now stays named, and a later process takes it over.
  if (!opened.fd.is_open()) {
    if (errno == ENOENT || last) answer = Look::Done;
    return std::nullopt;
  }
  if (fs_.fstat(opened.fd.get(), &opened.status) != 0) {
    if (last) answer = Look::Done;
    return std::nullopt;
  }
  // Another file under the name is someone else's.
  if (!same_file(opened.status, entry.identity)) {
    answer = Look::Done;
    return std::nullopt;
  }
  return opened;
}

KeptAside::Look KeptAside::look(Entry& entry, bool last, Writers& writers) {
  if (entry.copy) return look_copy(entry, writers);
  if (entry.name.empty()) return look_nameless(entry, last, writers);
  Look answer = Look::Keep;
  auto opened = open_for_look(entry, last, answer);
  if (!opened) return answer;
  const int dir = entry.directory->get();
  UniqueFd& fd = opened->fd;
  const Hold hold = hold_of(fs_, fd.get(), opened->status, &writers);
  entry.unknown = hold == Hold::Unknown;
  const bool open_elsewhere = hold == Hold::Writing || hold == Hold::Unknown;
  const std::optional<std::string> text = text_of(fs_, fd.get());
  // One still written into, or that may be, is kept as a copy as soon as
  // it changed, and the writer writes on into the copy.
  if (open_elsewhere && !last && (!text || security::compute_content_hash(*text) == entry.seen_hash)) {
    return Look::Keep;
  }
  if (!text || security::compute_content_hash(*text) != entry.seen_hash) {
    release(fs_, fd.get(), hold);
    // Renamed, not copied: a program that holds it writes on into the copy.
    auto copy = keep_as_copy(dir, entry.name, entry.shown);
    if (!copy) {
      spdlog::error("A note file another program wrote into could not be kept as a copy path={} kept_as={} error={}",
                    display_path(entry.shown), entry.name, copy.error().display());
      return last ? Look::Done : Look::Keep;
    }
    spdlog::warn("Another program wrote into a replaced note file; its text is kept beside the note path={} copy={}",
                 display_path(entry.shown), display_path(*copy));
    said(entry.shown, std::move(*copy));
    return Look::Done;
  }
  // Unchanged, and still someone's, as its keeper goes: it stays, named so
  // that the next process removes it once no one holds it.
  const auto leave = [&] {
    release(fs_, fd.get(), hold);
    const std::string marked = kept_file_name(entry.shown.filename().native(), kept_mark(*text));
    if (rename_to_own(fs_, dir, entry.name, marked) != 0) return Look::Done;
    spdlog::info(
        "A replaced note file another program may still write into is left for the next start path={} "
        "kept_as={}",
        display_path(entry.shown), marked);
    return Look::Done;
  };
  if (open_elsewhere && hold == Hold::Unknown && entry.later_kept) {
    // Unchanged, so its text is the history's: only the one left for the
    // next start is watched on.
    (void)unlink_if_still(fs_, dir, entry.name, entry.identity);
    spdlog::info(
        "A replaced note file another program may still write into is merged into a later one of the note; what "
        "is written into it from now on is in no file path={}",
        display_path(entry.shown));
    return Look::Done;
  }
  if (open_elsewhere) return leave();
  if (hold == Hold::Free) {
    (void)unlink_if_still(fs_, dir, entry.name, entry.identity);
    return Look::Done;
  }
  // Leased: the last name goes only while the lease holds, before and
  // after, so that no one who opened it meanwhile is left with a file
  // without a name.
  if (fs_.lease_held(fd.get()) != F_RDLCK) {
    if (last) return leave();
    release(fs_, fd.get(), hold);
    return Look::Keep;
  }
  if (!unlink_if_still(fs_, dir, entry.name, entry.identity)) {
    release(fs_, fd.get(), hold);
    return last ? Look::Done : Look::Keep;
  }
  const bool broken = fs_.lease_held(fd.get()) != F_RDLCK;
  release(fs_, fd.get(), hold);
  if (!broken) return Look::Done;
  // A writer's open came just as the name went: the file is held, and
  // watched a while even before that writer is in, until it is done.
  entry.name.clear();
  entry.file = std::move(fd);
  entry.since = clock_.monotonic_now();
  return last ? look_nameless(entry, last, writers) : Look::Keep;
}

KeptAside::Look KeptAside::look_nameless(Entry& entry, bool last, Writers& writers) {
  if (!last && clock_.monotonic_now() - entry.since < settle_age) return Look::Keep;
  const int fd = entry.file.get();
  const Hold hold = hold_of(fs_, fd, entry.identity, &writers);
  entry.unknown = hold == Hold::Unknown;
  const bool open_elsewhere = hold == Hold::Writing || hold == Hold::Unknown;
  const std::optional<std::string> text = text_of(fs_, fd);
  release(fs_, fd, hold);
  // Kept as a copy as soon as it changed, and watched on for later writes.
  if (text && security::compute_content_hash(*text) != entry.seen_hash) {
    if (auto copy = cleanup::write_conflict_copy_without_id(entry.shown, *text)) {
      spdlog::warn("Another program wrote into a replaced note file; its text is kept beside the note path={} copy={}",
                   display_path(entry.shown), display_path(*copy));
      said(entry.shown, std::move(*copy));
      entry.seen_hash = security::compute_content_hash(*text);
    } else {
      spdlog::error("A note file another program wrote into could not be kept as a copy path={} error={}",
                    display_path(entry.shown), copy.error().display());
      if (!last) return Look::Keep;
    }
  }
  if (open_elsewhere && !last) return Look::Keep;
  if (open_elsewhere) {
    spdlog::warn(
        "A replaced note file without a name may still be open for writing; what is written into it from now "
        "on is in no file path={}",
        display_path(entry.shown));
  }
  return Look::Done;
}

bool KeptAside::id_carried_beside(int directory, const std::vector<std::string>& names, std::string_view text) const {
  auto document = ParsedDocument::parse(text);
  const std::optional<std::string> id = document ? document->marblewick_id() : std::nullopt;
  if (!id) return false;
  for (const std::string& name : names) {
    // A copy kept beside the note is never the note, whatever it carries.
    if (name.starts_with('.') || metadata::is_conflict_copy_name(name)) continue;
    const UniqueFd fd(fs_.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.is_open() || fs_.fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const auto other = text_of(fs_, fd.get());
    if (!other) continue;
    auto parsed = ParsedDocument::parse(*other);
    if (parsed && parsed->marblewick_id() == id) return true;
  }
  return false;
}

void KeptAside::take_over_left(int directory, const std::filesystem::path& folder, const KnownText& known) {
  struct stat status {};
  if (fs_.fstat(directory, &status) != 0) return;
  {
    const std::scoped_lock lock(mutex_);
    if (!taken_over_.emplace(status.st_dev, status.st_ino).second) return;
  }
  std::vector<std::string> names;
  if (fs_.list(directory, names) != 0) return;
  // The marks of staged texts an ended write never put in place: a file
  // that write moved aside (named with the mark of the text it was to
  // take) may go back to its name, since nothing of the write is there.
  std::set<std::string> never_put;
  for (const std::string& name : names) {
    const auto kept = read_kept_name(name);
    if (!kept || kept->mark.empty() || named_here(*kept)) continue;
    const UniqueFd fd(fs_.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.is_open()) continue;
    if (const auto text = text_of(fs_, fd.get()); text && kept_mark(*text) == kept->mark) never_put.insert(kept->mark);
  }
  for (const std::string& name : names) {
    const auto kept = read_kept_name(name);
    // One under this process's own id that it did not name was left by an
    // earlier process under that id, which has ended.
    if (!kept || named_here(*kept) || (kept->pid != ::getpid() && fs_.process_runs(kept->pid))) continue;
    // Claimed under a name of this process's first: of two processes that
    // start at once, one takes it.
    const std::string own = kept_file_name(kept->final_name, kept->mark);
    if (rename_to_own(fs_, directory, name, own) != 0) continue;
    UniqueFd fd(fs_.openat(directory, own.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat file {};
    if (!fd.is_open() || fs_.fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
    const std::filesystem::path note = folder / kept->final_name;
    const Hold hold = hold_of(fs_, fd.get(), file, nullptr);
    const std::optional<std::string> text = text_of(fs_, fd.get());
    const bool unsent = text && !kept->mark.empty() && kept_mark(*text) == kept->mark;
    // A text of nothing but the notebook's own block holds nothing of
    // anyone's (a note being made, its text not yet in).
    const bool empty = text && security::trim_white_space(frontmatter::strip_marblewick_metadata(*text)).empty();
    // A copy's former file, displaced as its block was taken out: its text
    // is the copy's but for that block.
    const bool copy_before = text && metadata::is_conflict_copy_name(kept->final_name) && [&] {
      const UniqueFd at(
          fs_.openat(directory, kept->final_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      const auto now = at.is_open() ? text_of(fs_, at.get()) : std::nullopt;
      return now && cleanup::without_marblewick_metadata(*text).value_or(*text) == *now;
    }();
    const bool elsewhere = unsent || empty || copy_before || (text && known && known(note, *text));
    struct stat at_note {};
    const bool note_free =
        fs_.fstatat(directory, kept->final_name.c_str(), &at_note, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    const bool open_elsewhere = hold == Hold::Writing || hold == Hold::Unknown;
    if (unsent && !open_elsewhere) {
      // A text staged and never put in place.
      release(fs_, fd.get(), hold);
      (void)unlink_if_still(fs_, directory, own, file);
      continue;
    }
    if (note_free && !unsent && never_put.contains(kept->mark) && text && !id_carried_beside(directory, names, *text)) {
      // The note's file, moved aside by a write that ended before its text
      // went in: back to its name, while the name is free. A name freed
      // after the write's text went in was freed by the user, and a file
      // beside it that carries the note's id is the note's now.
      release(fs_, fd.get(), hold);
      if (rename_onto_free(fs_, directory, own, kept->final_name) == 0) {
        spdlog::warn("A note's file that a write left aside is back at its name path={}", display_path(note));
        continue;
      }
    }
    release(fs_, fd.get(), hold);
    if (elsewhere) {
      // Freed as a file the write displaced is, once no one holds it.
      const std::scoped_lock lock(mutex_);
      entries_.push_back(Entry{.directory = folder_of(directory),
                               .folder = status,
                               .name = own,
                               .identity = file,
                               .seen_hash = security::compute_content_hash(*text),
                               .shown = note,
                               .since = clock_.monotonic_now() - settle_age,
                               .unknown = hold == Hold::Unknown});
      continue;
    }
    auto copy = keep_as_copy(directory, own, note);
    if (!copy) {
      spdlog::error("A note file an ended process kept aside could not be kept as a copy path={} kept_as={} error={}",
                    display_path(note), own, copy.error().display());
      continue;
    }
    spdlog::warn("A note file an ended process kept aside is kept beside the note path={} copy={}", display_path(note),
                 display_path(*copy));
    said(note, std::move(*copy));
  }
  // A copy an earlier process could not take the block out of while its
  // writer held it.
  for (const std::string& name : names) {
    // Looked at by the timer, not here: a start leaves nothing half-settled.
    if (metadata::is_conflict_copy_name(name)) disarm(directory, name, folder / name, false);
  }
  start_timing();
}

void KeptAside::take_over_left(const std::filesystem::path& folder, const KnownText& known) {
  const UniqueFd directory(fs_.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.is_open()) take_over_left(directory.get(), folder, known);
}

Result<std::filesystem::path> KeptAside::keep_as_copy(int directory, const std::string& entry,
                                                      const std::filesystem::path& shown) {
  auto copy = cleanup::move_to_conflict_copy_at(directory, entry, shown, fs_);
  if (copy) disarm(directory, copy->filename().native(), *copy, true);
  return copy;
}

void KeptAside::disarm(int directory, const std::string& name, const std::filesystem::path& copy, bool now) {
  const UniqueFd fd(fs_.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!fd.is_open() || fs_.fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  const auto text = text_of(fs_, fd.get());
  if (!text || !cleanup::without_marblewick_metadata(*text)) return;
  Entry entry{.name = name,
              .identity = status,
              .shown = copy,
              .since = clock_.monotonic_now() - settle_age,
              .copy = true};
  (void)fs_.fstat(directory, &entry.folder);
  {
    const std::scoped_lock lock(mutex_);
    entry.directory = folder_of(directory);
  }
  if (now) {
    Writers writers(fs_, {status});
    if (look_copy(entry, writers) == Look::Done) return;
  } else {
    entry.since = clock_.monotonic_now();
  }
  {
    const std::scoped_lock lock(mutex_);
    entries_.push_back(std::move(entry));
    woken_ = true;
  }
  wake_timer();
}

KeptAside::Look KeptAside::look_copy(Entry& entry, Writers& writers) {
  const bool last = ending_;
  Look answer = Look::Keep;
  auto opened = open_for_look(entry, last, answer);
  if (!opened) return answer;
  const int dir = entry.directory->get();
  UniqueFd& fd = opened->fd;
  const Hold hold = hold_of(fs_, fd.get(), opened->status, &writers);
  if (hold == Hold::Writing || hold == Hold::Unknown) {
    // Rewritten now, it would leave its writer's later lines in a file
    // without a name; while it may be written into, its name is the rule.
    if (hold == Hold::Writing && !last) return Look::Keep;
    spdlog::info(
        "A conflict copy another program may still write into keeps the note's block for now; its name keeps it "
        "from being taken for the note, and a later start looks again path={}",
        display_path(entry.shown));
    return Look::Done;
  }
  const auto text = text_of(fs_, fd.get());
  release(fs_, fd.get(), hold);
  if (!text) return Look::Done;
  const std::optional<std::string> stripped = cleanup::without_marblewick_metadata(*text);
  if (!stripped) return Look::Done;
  const WriterSeam seam{.fs = fs_, .kept = *this};
  auto put = replace_seen_file_at(dir, entry.name, entry.shown, *stripped, *text, seam);
  if (!put) {
    spdlog::error("The note's block could not be taken out of a conflict copy path={} error={}",
                  display_path(entry.shown), put.error().display());
    return Look::Done;
  }
  // Changed meanwhile: looked at again.
  if (!put->written) return last ? Look::Done : Look::Keep;
  return Look::Done;
}

void KeptAside::start_timing() {
  if (interval_ <= std::chrono::milliseconds::zero()) return;
  {
    const std::scoped_lock lock(mutex_);
    if (timing_ || entries_.empty()) return;
    timing_ = true;
  }
  // A timer that found nothing left to keep has ended, or is ending.
  const std::scoped_lock timer(timer_mutex_);
  if (timer_ && timer_->joinable()) timer_->join();
  timer_ = std::make_unique<std::jthread>([this](const std::stop_token& stop) { run(stop); });
}

void KeptAside::wake_timer() {
  // A copy in a forked child has no timer, and the wait it would wake is
  // its parent's thread's, whose state came along half-made: it looks only
  // when asked and as it goes.
  if (forked_copy() || ending_) return;
  wake_->notify_all();
  start_timing();
}

}  // namespace mw::file_note
