/*
 * Runs listing, download, deletion and progress polling as coroutines over one provider, and has
 * the view re-read its properties through sectionChanged. Because the controller can be destroyed
 * while an answer is awaited, the coroutines go on through a QPointer: after a plain await they
 * test it, after a bound one they use it directly. Late answers are sorted out by two counters, a
 * listing number for model lists and a generation for polls. download_progress_ decides what is
 * shown as downloading, while download_running_ marks a download started here until its list
 * reload has answered.
 */
#include "desktop/views/settings/dictation/dictation_model_section_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <string>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::settings {

using state::bound;

// A namespace of its own: the library builds in unity batches.
namespace dictation_model_section {
namespace {

QString name_of(models::ModelSize size) { return kit::qt_text(models::label(size)); }

// The view hands over a plain int, so it is matched against the known sizes before it is cast to
// the enum.
bool is_model_size(int value) {
  return std::ranges::any_of(models::all_model_sizes,
                             [value](models::ModelSize size) { return static_cast<int>(size) == value; });
}

}  // namespace
}  // namespace dictation_model_section

DictationModelSectionController::DictationModelSectionController(state::DictationDataProvider& provider,
                                                                 const platform::Clock& clock, QObject* parent)
    : QObject(parent), provider_(provider), clock_(clock) {
  timer_.setInterval(timer_interval);
  // The timer is only connected here; start_progress_polling starts it, so an idle section has no
  // ticks.
  connect(&timer_, &QTimer::timeout, this, &DictationModelSectionController::check_timers);
}

DictationModelSectionController::~DictationModelSectionController() = default;

// The signal goes out before the reload, so the new size shows at once against the old list.
// Calling this again while a reload is pending is fine: each run takes its own listing number, and
// take_models sorts out the order.
void DictationModelSectionController::set_settings(const models::DictationSettings& settings) {
  settings_ = settings;
  has_settings_ = true;
  emit sectionChanged();
  (void)refresh_run(QPointer<DictationModelSectionController>(this));
}

QVariantList DictationModelSectionController::size_options() {
  QVariantList options;
  for (const models::ModelSize size : models::all_model_sizes) {
    const QString name = dictation_model_section::name_of(size);
    const QString size_text = kit::qt_text(models::file_size_formatted(size));
    options.push_back(QVariantMap{{QStringLiteral("size"), static_cast<int>(size)},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("sizeText"), size_text},
                                  {QStringLiteral("ramText"), kit::qt_text(models::ram_usage_formatted(size))},
                                  {QStringLiteral("label"), name + QStringLiteral(" (") + size_text + u')'}});
  }
  return options;
}

// Points into models_, so the result is good only until take_models replaces the list; callers
// hand on the size by value. Null before the first list has arrived, or when the list lacks the
// chosen size.
const models::ModelInfo* DictationModelSectionController::chosen_entry() const {
  const auto found = std::ranges::find(models_, settings_.model_size, &models::ModelInfo::size);
  return found == models_.end() ? nullptr : &*found;
}

QString DictationModelSectionController::status_row() const {
  // Progress wins over the list entry, which may still say that the model is not downloaded.
  if (is_downloading()) return QStringLiteral("downloading");
  const models::ModelInfo* entry = chosen_entry();
  if (entry == nullptr) return {};
  return entry->downloaded ? QStringLiteral("downloaded") : QStringLiteral("download");
}

QString DictationModelSectionController::downloading_text() const {
  if (!download_progress_) return {};
  // The name comes from the progress, not from the settings: a download picked up from earlier may
  // be of another size than the chosen one.
  return QStringLiteral("Downloading ") + dictation_model_section::name_of(download_progress_->size) +
         QStringLiteral(" model...");
}

int DictationModelSectionController::download_percent() const noexcept {
  return download_progress_ ? static_cast<int>(download_progress_->percent) : 0;
}

QString DictationModelSectionController::percent_text() const { return QString::number(download_percent()) + u'%'; }

QString DictationModelSectionController::chosen_size_text() const {
  return kit::qt_text(models::file_size_formatted(settings_.model_size));
}

QString DictationModelSectionController::footer_text() const {
  if (is_downloading()) return QString::fromUtf8(waiting_footer);
  return QStringLiteral("Larger models are more accurate but require more RAM. ") +
         kit::qt_text(models::ram_usage_formatted(settings_.model_size)) + QStringLiteral(" recommended.");
}

QString DictationModelSectionController::delete_confirmation_message() const {
  if (!delete_candidate_) return {};
  return QStringLiteral("Delete the downloaded ") + dictation_model_section::name_of(*delete_candidate_) +
         QStringLiteral(" model? Dictation needs a downloaded model; you can download it again later.");
}

QString DictationModelSectionController::error_message() const {
  return error_message_.value_or(QString::fromUtf8(unknown_error));
}

void DictationModelSectionController::raise_error(const models::MarblewickError& error) {
  raise_error(QString::fromStdString(error.description()));
}

void DictationModelSectionController::raise_error(QString message) {
  error_message_ = std::move(message);
  show_error_ = true;
  emit errorChanged();
}

void DictationModelSectionController::dismissError() {
  if (!show_error_) return;
  // The message itself stays, so the alert's text does not change to the unknown-error text while
  // it closes.
  show_error_ = false;
  emit errorChanged();
}

void DictationModelSectionController::take_models(std::uint64_t listing, std::vector<models::ModelInfo> listed) {
  // Numbers are given out when a listing is asked for. If 3 and 4 are under way and 4 answers
  // first, listing_applied_ becomes 4 and the late 3 is dropped, so an older list cannot replace a
  // newer one.
  if (listing < listing_applied_) return;
  listing_applied_ = listing;
  models_ = std::move(listed);
  emit sectionChanged();
}

// ---- the picker and the buttons ----

void DictationModelSectionController::chooseModelSize(int size) {
  if (!dictation_model_section::is_model_size(size) || is_downloading()) return;
  const auto chosen = static_cast<models::ModelSize>(size);
  if (chosen == settings_.model_size) return;
  // Changed here before the pane has saved it, so the picker and the status row follow the pick at
  // once.
  settings_.model_size = chosen;
  emit sectionChanged();
  emit modelSizeChosen(size);
}

void DictationModelSectionController::downloadModel() {
  const models::ModelInfo* entry = chosen_entry();
  if (entry == nullptr || entry->downloaded || is_downloading()) return;
  (void)start_download(entry->size);
}

void DictationModelSectionController::requestDelete() {
  const models::ModelInfo* entry = chosen_entry();
  if (entry == nullptr || !entry->downloaded || is_downloading()) return;
  // The size is kept by value: a size picked while the confirmation is open does not change what
  // gets deleted.
  delete_candidate_ = entry->size;
  emit deleteConfirmationChanged();
}

void DictationModelSectionController::cancelDelete() {
  if (!delete_candidate_) return;
  delete_candidate_.reset();
  emit deleteConfirmationChanged();
}

void DictationModelSectionController::confirmDelete() {
  if (!delete_candidate_) return;
  // Emptied before the signal and before the work, so a second confirmation finds no candidate and
  // one request starts one removal.
  const models::ModelSize size = *std::exchange(delete_candidate_, std::nullopt);
  emit deleteConfirmationChanged();
  (void)remove_model(size);
}

// ---- the work ----

QCoro::Task<void> DictationModelSectionController::refresh_run(QPointer<DictationModelSectionController> self) {
  // Taken before the first await, so that numbers follow the order of asking, not of answering.
  // The caller passes a live controller; self is not tested until an await has passed.
  const std::uint64_t listing = self->next_listing();
  auto listed = co_await bound(self, self->provider_.available_models());
  if (!listed) {
    self->raise_error(listed.error());
    co_return;
  }
  self->take_models(listing, std::move(*listed));
  // A download already shown here is polled already.
  if (self->is_downloading() || self->download_running_) co_return;
  auto progress = co_await self->provider_.download_progress();
  // Tested again because a download may have begun here during the await; its row must not be
  // overwritten by this answer. A failed progress query is dropped without an alert, unlike a
  // failed listing.
  if (!self || self->is_downloading() || self->download_running_) co_return;
  if (!progress || !progress->has_value()) co_return;
  // One started earlier (by another pane, say) is still running.
  self->download_progress_ = std::move(**progress);
  emit self->sectionChanged();
  self->start_progress_polling(false);
}

QCoro::Task<void> DictationModelSectionController::start_download(models::ModelSize size) {
  // Not the same as is_downloading(): five empty polls clear the row while the provider may still
  // be downloading. The button then passes its own check, and this flag keeps a second download
  // out.
  if (download_running_) co_return;
  const QPointer<DictationModelSectionController> self(this);
  download_running_ = true;
  // Copied, since set_settings may replace settings_ while the download runs.
  const std::string language = settings_.language;
  // Shown at once, before the store reports anything; a total of 1 keeps
  // the bar's arithmetic away from zero.
  download_progress_ = models::ModelDownloadProgress{
      .size = size, .language = language, .bytes_downloaded = 0, .total_bytes = 1, .percent = 0};
  emit sectionChanged();
  start_progress_polling(true);

  state::DictationDataProvider& provider = provider_;
  auto downloaded = co_await bound(self, provider.download_model(size, language));
  if (!downloaded) {
    // The row goes before the alert is raised, so the error does not appear beside a running
    // download.
    self->download_running_ = false;
    self->stop_progress_polling();
    self->clear_progress();
    self->raise_error(downloaded.error());
    co_return;
  }
  const std::uint64_t listing = self->next_listing();
  auto listed = co_await bound(self, provider.available_models());
  self->download_running_ = false;
  // The new list is stored while the progress row still stands. Clearing the row first would show
  // the download button for a moment, taken from the old entry.
  if (listed) self->take_models(listing, std::move(*listed));
  self->stop_progress_polling();
  self->clear_progress();
  if (!listed) self->raise_error(listed.error());
}

QCoro::Task<void> DictationModelSectionController::remove_model(models::ModelSize size) {
  const QPointer<DictationModelSectionController> self(this);
  state::DictationDataProvider& provider = provider_;
  // Asked now, not when the confirmation opened: dictation may have started
  // meanwhile.
  auto state = co_await bound(self, provider.current_state());
  if (!state) {
    // When the dictation state cannot be learned, nothing is deleted.
    self->raise_error(state.error());
    co_return;
  }
  const models::DictationSettings& settings = self->settings_;
  // Only the chosen size counts as in use; another size can be deleted while dictation is active.
  // The settings are read after the answer, so a size picked meanwhile is the one compared.
  if (state->is_active() && size == settings.model_size) {
    self->raise_error(QStringLiteral("The ") + dictation_model_section::name_of(size) +
                      QStringLiteral(" model is in use while dictation records or transcribes, so it was not "
                                     "deleted. Try again once dictation has finished."));
    co_return;
  }
  // Copied out of settings_, which may be replaced during the awaits below.
  const std::string language = settings.language;
  auto deleted = co_await bound(self, provider.delete_model(size, language));
  if (!deleted) {
    self->raise_error(deleted.error());
    co_return;
  }
  const std::uint64_t listing = self->next_listing();
  auto listed = co_await bound(self, provider.available_models());
  if (!listed) {
    self->raise_error(listed.error());
    co_return;
  }
  self->take_models(listing, std::move(*listed));
}

void DictationModelSectionController::clear_progress() {
  if (!download_progress_) return;
  download_progress_.reset();
  emit sectionChanged();
}

// ---- polling ----

void DictationModelSectionController::start_progress_polling(bool new_download) {
  stop_progress_polling();
  const platform::Clock::Instant now = clock_.monotonic_now();
  // A fresh generation makes an answer still owed to an earlier polling stale. With immediate,
  // empty answers a new download is polled at about 500, 700, 900, 1100 and 1300 ms, and the fifth
  // ends it; each poll may come a timer tick later.
  polling_ = Polling{.generation = ++polling_generation_,
                     .empty_poll_limit = new_download ? new_download_empty_polls : earlier_download_empty_polls,
                     .empty_polls = 0,
                     .next_poll_at = new_download ? now + first_poll_delay : now,
                     .asking = false};
  timer_.start();
  // The deadline is already reached, so the first poll goes out now instead of at the next tick.
  if (!new_download) check_timers();
}

void DictationModelSectionController::stop_progress_polling() {
  // An answer still under way finds no polling_ and is dropped. polling_generation_ keeps
  // counting, so a later polling cannot be mistaken for this one.
  polling_.reset();
  timer_.stop();
}

void DictationModelSectionController::check_timers() {
  // While an answer is awaited the ticks pass without effect, however long the provider takes.
  if (!polling_ || polling_->asking) return;
  if (clock_.monotonic_now() < polling_->next_poll_at) return;
  (void)poll_run(QPointer<DictationModelSectionController>(this), polling_->generation);
}

QCoro::Task<void> DictationModelSectionController::poll_run(QPointer<DictationModelSectionController> self,
                                                            std::uint64_t generation) {
  // check_timers has just made sure that polling_ is set. The flag must be up before the await, or
  // the next tick would ask again.
  self->polling_->asking = true;
  auto answer = co_await self->provider_.download_progress();
  // Polling stopped or started afresh meanwhile: this answer is stale, and
  // storing it would bring back a row nothing would clear again.
  if (!self || !self->polling_ || self->polling_->generation != generation) co_return;
  self->polling_->asking = false;
  // The provider reports no progress when it cannot say: an empty poll.
  if (answer && answer->has_value()) {
    // Only empty answers in a row count: after four empties and one with progress, a new download
    // again has five to go.
    self->polling_->empty_polls = 0;
    self->download_progress_ = std::move(**answer);
    emit self->sectionChanged();
    // A listener of sectionChanged may have stopped the polling or destroyed the controller, and
    // the deadline below is written through both.
    if (!self || !self->polling_ || self->polling_->generation != generation) co_return;
  } else if (++self->polling_->empty_polls >= self->polling_->empty_poll_limit) {
    // Polling ends before the row is cleared, so a listener of that signal already sees
    // is_polling() as false.
    self->stop_progress_polling();
    self->clear_progress();
    co_await reload_quietly(self);
    co_return;
  }
  // Counted from the answer, so a slow provider is never asked twice at once.
  self->polling_->next_poll_at = self->clock_.monotonic_now() + poll_interval;
}

// The end of polling reloads the list; a failure keeps the list as it is.
QCoro::Task<void> DictationModelSectionController::reload_quietly(QPointer<DictationModelSectionController> self) {
  // The signal sent by clear_progress may have ended the controller just before this call.
  if (!self) co_return;
  const std::uint64_t listing = self->next_listing();
  auto listed = co_await self->provider_.available_models();
  if (!self || !listed) co_return;
  self->take_models(listing, std::move(*listed));
}

}  // namespace mw::views::settings
