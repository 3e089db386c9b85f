#pragma once

// The Model section of the dictation settings: the size picker, whether the
// chosen model is downloaded, its download with a live progress row, and its
// deletion behind a confirmation.
//
// The section works on the settings its pane hands it (set_settings, after
// the pane's load and after each save); a size the user picks goes back to
// the pane through modelSizeChosen, which saves it. Each set_settings
// reloads the model list and picks up a download started earlier.
//
// A download's progress is polled while it runs: 0 % is shown at once, the
// first poll comes 0.5 s later, then one every 0.2 s after each answer. A
// download started here tolerates four empty answers (the store may not
// report before its first bytes); the fifth ends the polling, clears the row
// and reloads the list. One picked up from earlier ends at its first empty
// answer. The waits are deadlines on the injected clock, checked by one
// timer through check_timers(), which a test calls after moving the clock.
//
// The model that dictation is using while it records or transcribes is not
// deleted; the user is told why.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/state/providers/service_providers.hpp"

namespace mw::views::settings {

class DictationModelSectionController : public QObject {
  Q_OBJECT
  // [{size (int), name, sizeText, ramText, label}] tiny to medium; the
  // label reads "Small (466 MB)".
  Q_PROPERTY(QVariantList sizeOptions READ size_options CONSTANT)
  // The chosen size, as ModelSize's value.
  Q_PROPERTY(int modelSize READ model_size NOTIFY sectionChanged)
  // A download's progress is shown; the picker is disabled meanwhile.
  Q_PROPERTY(bool isDownloading READ is_downloading NOTIFY sectionChanged)
  // The status row: "downloading", "downloaded", "download" (the button),
  // or "" when the list has no entry for the chosen size.
  Q_PROPERTY(QString statusRow READ status_row NOTIFY sectionChanged)
  // "Downloading Small model...", empty unless downloading.
  Q_PROPERTY(QString downloadingText READ downloading_text NOTIFY sectionChanged)
  Q_PROPERTY(int downloadPercent READ download_percent NOTIFY sectionChanged)
  // "42%".
  Q_PROPERTY(QString percentText READ percent_text NOTIFY sectionChanged)
  // The chosen size's "466 MB", beside the download button.
  Q_PROPERTY(QString chosenSizeText READ chosen_size_text NOTIFY sectionChanged)
  Q_PROPERTY(QString footerText READ footer_text NOTIFY sectionChanged)
  Q_PROPERTY(bool showDeleteConfirmation READ show_delete_confirmation NOTIFY deleteConfirmationChanged)
  Q_PROPERTY(QString deleteConfirmationMessage READ delete_confirmation_message NOTIFY deleteConfirmationChanged)
  Q_PROPERTY(bool showError READ show_error NOTIFY errorChanged)
  // The failure's description, or "An unknown error occurred." without one.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorChanged)

 public:
  static constexpr std::chrono::milliseconds first_poll_delay{500};
  static constexpr std::chrono::milliseconds poll_interval{200};
  static constexpr int new_download_empty_polls = 5;
  static constexpr int earlier_download_empty_polls = 1;
  // How often the timer looks at the deadlines while polling.
  static constexpr std::chrono::milliseconds timer_interval{50};

  static constexpr const char* waiting_footer = "Please wait for the download to complete before changing model size.";
  static constexpr const char* unknown_error = "An unknown error occurred.";

  // `provider` and `clock` outlive the controller.
  DictationModelSectionController(state::DictationDataProvider& provider, const platform::Clock& clock,
                                  QObject* parent);
  ~DictationModelSectionController() override;
  DictationModelSectionController(const DictationModelSectionController&) = delete;
  DictationModelSectionController& operator=(const DictationModelSectionController&) = delete;

  void set_settings(const models::DictationSettings& settings);

  [[nodiscard]] static QVariantList size_options();
  [[nodiscard]] int model_size() const noexcept { return static_cast<int>(settings_.model_size); }
  [[nodiscard]] bool is_downloading() const noexcept { return download_progress_.has_value(); }
  [[nodiscard]] QString status_row() const;
  [[nodiscard]] QString downloading_text() const;
  [[nodiscard]] int download_percent() const noexcept;
  [[nodiscard]] QString percent_text() const;
  [[nodiscard]] QString chosen_size_text() const;
  [[nodiscard]] QString footer_text() const;
  [[nodiscard]] bool show_delete_confirmation() const noexcept { return delete_candidate_.has_value(); }
  [[nodiscard]] QString delete_confirmation_message() const;
  [[nodiscard]] bool show_error() const noexcept { return show_error_; }
  [[nodiscard]] QString error_message() const;

  [[nodiscard]] const models::DictationSettings& settings() const noexcept { return settings_; }
  [[nodiscard]] const std::vector<models::ModelInfo>& available_models() const noexcept { return models_; }
  [[nodiscard]] const std::optional<models::ModelDownloadProgress>& download_progress() const noexcept {
    return download_progress_;
  }
  [[nodiscard]] bool is_polling() const noexcept { return polling_.has_value(); }

  // A poll whose deadline has come is asked. The timer calls it while
  // polling; a test calls it after moving its clock.
  void check_timers();

  // The picker: a size other than the chosen one, not while downloading.
  Q_INVOKABLE void chooseModelSize(int size);
  // The download button: the chosen size's model.
  Q_INVOKABLE void downloadModel();
  // "Delete": the confirmation about the chosen size's model.
  Q_INVOKABLE void requestDelete();
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete();
  // The error alert's "OK".
  Q_INVOKABLE void dismissError();

  // The work behind the buttons, for tests that wait on it.
  [[nodiscard]] QCoro::Task<void> start_download(models::ModelSize size);
  [[nodiscard]] QCoro::Task<void> remove_model(models::ModelSize size);

 signals:
  void modelSizeChosen(int size);
  void sectionChanged();
  void deleteConfirmationChanged();
  void errorChanged();

 private:
  struct Polling {
    std::uint64_t generation = 0;
    int empty_poll_limit = 1;
    int empty_polls = 0;
    platform::Clock::Instant next_poll_at{};
    bool asking = false;
  };

  [[nodiscard]] const models::ModelInfo* chosen_entry() const;
  void start_progress_polling(bool new_download);
  void stop_progress_polling();
  void clear_progress();
  void raise_error(const models::MarblewickError& error);
  void raise_error(QString message);
  // A listing applies only when no later one has been applied.
  [[nodiscard]] std::uint64_t next_listing() noexcept { return ++listings_started_; }
  void take_models(std::uint64_t listing, std::vector<models::ModelInfo> listed);

  static QCoro::Task<void> refresh_run(QPointer<DictationModelSectionController> self);
  static QCoro::Task<void> poll_run(QPointer<DictationModelSectionController> self, std::uint64_t generation);
  static QCoro::Task<void> reload_quietly(QPointer<DictationModelSectionController> self);

  state::DictationDataProvider& provider_;
  const platform::Clock& clock_;
  QTimer timer_;

  models::DictationSettings settings_;
  bool has_settings_ = false;
  std::vector<models::ModelInfo> models_;
  std::optional<models::ModelDownloadProgress> download_progress_;
  bool download_running_ = false;
  std::optional<Polling> polling_;
  std::uint64_t polling_generation_ = 0;
  std::uint64_t listings_started_ = 0;
  std::uint64_t listing_applied_ = 0;
  std::optional<models::ModelSize> delete_candidate_;
  std::optional<QString> error_message_;
  bool show_error_ = false;
};

}  // namespace mw::views::settings
