/*
 * Keeps two counters for the view, filled first from the application state's cache and then from
 * an awaited listing of the mirrors. Both sources end in the same setter, which stores the pair
 * before it signals, so a listener never reads a new total beside an old enabled count. A failed
 * listing is only logged at debug level.
 */
#include "desktop/views/settings/mirrors/mirrors_pane_controller.hpp"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"

namespace mw::views::settings {

using state::bound;

namespace mirrors_pane {
namespace {

using Self = QPointer<MirrorsPaneController>;

spdlog::logger& mirrors_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("MirrorsPane");
  return *logger;
}

// Caps the size before narrowing, because the properties are int and a larger size_t would not
// fit.
int mirrors_counted(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace
}  // namespace mirrors_pane

MirrorsPaneController::MirrorsPaneController(MirrorsPaneParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

MirrorsPaneController::~MirrorsPaneController() = default;

QString MirrorsPaneController::enabled_text() const { return QStringLiteral("%1 enabled").arg(enabled_count_); }

QCoro::Task<void> MirrorsPaneController::appeared() {
  // Runs before the first suspension, so the view has numbers to show while the listing is under
  // way.
  set_counts(parts_.state.cached_mirror_count(), parts_.state.cached_mirror_enabled_count());
  co_await load_mirror_counts();
}

void MirrorsPaneController::loadMirrorCounts() { (void)load_mirror_counts(); }

QCoro::Task<void> MirrorsPaneController::load_mirror_counts() {
  mirrors_pane::Self self(this);
  auto listed = co_await bound(self, parts_.state.refresh_cached_mirror_counts());
  if (!listed) {
    // The counts on screen stay.
    mirrors_pane::mirrors_log().debug("Could not list the mirrors: {}", listed.error().description());
    co_return;
  }
  take_mirrors(*listed);
}

void MirrorsPaneController::take_mirrors(const std::vector<models::FileMirror>& mirrors) {
  const auto enabled = std::ranges::count_if(mirrors, [](const models::FileMirror& mirror) { return mirror.enabled; });
  set_counts(mirrors_pane::mirrors_counted(mirrors.size()),
             mirrors_pane::mirrors_counted(static_cast<std::size_t>(enabled)));
}

void MirrorsPaneController::manageMirrors() {
  // Calling an empty std::function throws, so without a callback the request does nothing.
  if (parts_.open_window) parts_.open_window(QString::fromUtf8(mirrors_window));
}

void MirrorsPaneController::set_counts(int mirrors, int enabled) {
  // A listing that confirms the cache stays silent: cached 3 and 2, then three mirrors with two
  // enabled, emits nothing.
  if (mirror_count_ == mirrors && enabled_count_ == enabled) return;
  mirror_count_ = mirrors;
  enabled_count_ = enabled;
  emit countsChanged();
}

}  // namespace mw::views::settings
