/*
 * Holds the sync inputs a screen sets and keeps the sentence and glyph derived from them up to
 * date. A single-value setter converts its value where needed, stores it only if it differs, emits
 * that input's signal and then refreshes; a repeating timer runs the same refresh so the relative
 * time moves on. The refresh compares new results with the cached ones and emits one shared signal
 * when either differs. Getters for the derived values read that cache.
 */
#include "desktop/views/kit/sync_status_model.hpp"

#include <algorithm>
#include <utility>

namespace mw::kit {
namespace {

using SyncTime = platform::Clock::Time;

// An invalid date is none. A date QML may hand over lies far outside what
// the clock's time points hold; it is kept at their edge rather than
// overflowing.
std::optional<SyncTime> time_from_date(const QDateTime& date) {
  if (!date.isValid()) return std::nullopt;
  using std::chrono::milliseconds;
  // Both limits are cut toward zero to whole milliseconds, so converting the clamped value back
  // cannot overflow the clock's finer unit.
  const auto earliest = std::chrono::duration_cast<milliseconds>(SyncTime::min().time_since_epoch()).count();
  const auto latest = std::chrono::duration_cast<milliseconds>(SyncTime::max().time_since_epoch()).count();
  const auto at = std::clamp<qint64>(date.toMSecsSinceEpoch(), earliest, latest);
  return SyncTime(std::chrono::duration_cast<SyncTime::duration>(milliseconds(at)));
}

QDateTime date_from_time(SyncTime time) {
  // Anything finer than a millisecond is dropped, so a time given through set_input can read back
  // slightly different.
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC);
}

bool is_absent_value(const QVariant& value) { return !value.isValid() || value.isNull(); }

// A value that is no whole number counts as absent too.
std::optional<std::int64_t> count_from_variant(const QVariant& value) {
  if (is_absent_value(value)) return std::nullopt;
  bool ok = false;
  const qint64 count = value.toLongLong(&ok);
  // Text such as abc converts to 0 with ok false; without this check it would pass for a real
  // count of 0.
  if (!ok) return std::nullopt;
  return count;
}

// None becomes an invalid QVariant, which QML reads as undefined, so it stays distinct from a
// stored 0.
QVariant variant_from_count(const std::optional<std::int64_t>& count) {
  return count ? QVariant::fromValue<qint64>(*count) : QVariant();
}

QString sync_qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString sync_qt_text(const std::optional<std::string>& text) {
  return text ? sync_qt_text(std::string_view(*text)) : QString();
}

// Sets `field`; true when that changed it.
template <class T>
bool assign_changed(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

SyncStatusModel::SyncStatusModel(QObject* parent)
    : SyncStatusModel(QtViewTimers::shared(), platform::machine_clock(), parent) {}

SyncStatusModel::SyncStatusModel(ViewTimers& timers, const platform::Clock& clock, QObject* parent)
    : QObject(parent), timers_(timers), clock_(clock) {
  const auto refresh_phrase = [this] { refresh(); };
  refresh_timer_ = timers_.start_repeating(refresh_interval, refresh_phrase);
  refresh();
}

// The timer's callback captures this and the timers outlive the model, so a tick after destruction
// would use a dead object.
SyncStatusModel::~SyncStatusModel() { timers_.cancel(refresh_timer_); }

// Signals go out between the assignments, so a handler of isOnlineChanged still sees the old
// values of the later fields, and the old sentence until the refresh.
void SyncStatusModel::set_input(SyncStatusInput input) {
  // Every field first, then one refresh, so a screen's update is one change.
  if (assign_changed(input_.is_online, input.is_online)) emit isOnlineChanged();
  if (assign_changed(input_.is_syncing, input.is_syncing)) emit isSyncingChanged();
  if (assign_changed(input_.pending_count, input.pending_count)) emit pendingCountChanged();
  if (assign_changed(input_.last_sync_time, input.last_sync_time)) emit lastSyncTimeChanged();
  if (assign_changed(input_.current_sync_index, input.current_sync_index)) emit currentSyncIndexChanged();
  if (assign_changed(input_.total_sync_count, input.total_sync_count)) emit totalSyncCountChanged();
  if (assign_changed(input_.consecutive_sync_failures, input.consecutive_sync_failures)) {
    emit consecutiveSyncFailuresChanged();
  }
  if (assign_changed(input_.last_sync_error, std::move(input.last_sync_error))) emit lastSyncErrorChanged();
  // Runs even when no field changed, which also brings the relative time up to now.
  refresh();
}

template <class T, class V>
void SyncStatusModel::update(T& field, V&& value, void (SyncStatusModel::*changed)()) {
  // T is named outright so the value converts to the field's type: a qint64 goes into a
  // std::int64_t even where the two are different types.
  if (!assign_changed<T>(field, std::forward<V>(value))) return;
  // The field is already stored here, but the sentence and glyph are still the old ones until the
  // refresh.
  emit(this->*changed)();
  refresh();
}

void SyncStatusModel::set_online(bool online) { update(input_.is_online, online, &SyncStatusModel::isOnlineChanged); }

void SyncStatusModel::set_syncing(bool syncing) {
  update(input_.is_syncing, syncing, &SyncStatusModel::isSyncingChanged);
}

void SyncStatusModel::set_pending_count(qint64 count) {
  update(input_.pending_count, count, &SyncStatusModel::pendingCountChanged);
}

QDateTime SyncStatusModel::last_sync_time() const {
  return input_.last_sync_time ? date_from_time(*input_.last_sync_time) : QDateTime();
}

void SyncStatusModel::set_last_sync_time(const QDateTime& time) {
  update(input_.last_sync_time, time_from_date(time), &SyncStatusModel::lastSyncTimeChanged);
}

QVariant SyncStatusModel::current_sync_index() const { return variant_from_count(input_.current_sync_index); }

void SyncStatusModel::set_current_sync_index(const QVariant& index) {
  update(input_.current_sync_index, count_from_variant(index), &SyncStatusModel::currentSyncIndexChanged);
}

QVariant SyncStatusModel::total_sync_count() const { return variant_from_count(input_.total_sync_count); }

void SyncStatusModel::set_total_sync_count(const QVariant& total) {
  update(input_.total_sync_count, count_from_variant(total), &SyncStatusModel::totalSyncCountChanged);
}

void SyncStatusModel::set_consecutive_sync_failures(qint64 failures) {
  update(input_.consecutive_sync_failures, failures, &SyncStatusModel::consecutiveSyncFailuresChanged);
}

QVariant SyncStatusModel::last_sync_error() const {
  return input_.last_sync_error ? QVariant(sync_qt_text(std::string_view(*input_.last_sync_error))) : QVariant();
}

void SyncStatusModel::set_last_sync_error(const QVariant& error) {
  std::optional<std::string> value;
  // An absent value leaves the optional empty and so clears the error; anything else is turned
  // into text.
  if (!is_absent_value(error)) value = error.toString().toStdString();
  update(input_.last_sync_error, std::move(value), &SyncStatusModel::lastSyncErrorChanged);
}

QString SyncStatusModel::glyph_kind() const {
  switch (glyph_.kind) {
    case SyncGlyphKind::offline:
      return QStringLiteral("offline");
    case SyncGlyphKind::syncing:
      return QStringLiteral("syncing");
    case SyncGlyphKind::pending:
      return QStringLiteral("pending");
    case SyncGlyphKind::synced:
      return QStringLiteral("synced");
  }
  return QStringLiteral("synced");
}

QString SyncStatusModel::glyph_symbol() const { return sync_qt_text(glyph_.symbol); }

QString SyncStatusModel::glyph_color() const { return sync_qt_text(color_name(glyph_.color)); }

QString SyncStatusModel::progress_text() const { return sync_qt_text(glyph_.progress); }

QString SyncStatusModel::pending_text() const { return sync_qt_text(glyph_.pending); }

QString SyncStatusModel::error_badge_symbol() { return sync_qt_text(kit::error_badge_symbol); }

void SyncStatusModel::refresh() {
  // The kit:: prefix is needed because the member getter status_text hides the free function.
  QString text = QString::fromStdString(kit::status_text(input_, clock_.wall_now()));
  SyncGlyph glyph = status_glyph(input_);
  // Compared before the moves below, and stored before the signal so handlers read the new values.
  // With a last sync 5 minutes back the text is "Synced 5 min. ago"; a minute later it says 6 and
  // the signal goes out, while an unchanged offline sentence stays quiet.
  const bool changed = text != status_text_ || glyph != glyph_;
  status_text_ = std::move(text);
  glyph_ = std::move(glyph);
  if (changed) emit statusChanged();
}

}  // namespace mw::kit
