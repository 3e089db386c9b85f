/*
 * Keeps the dictation settings as one JSON text in QSettings and passes model work on to the
 * shared speech engine. Loading decodes the text key by key into optional fields and fills the
 * gaps with defaults; saving compares against a fresh load to decide whether to announce a change.
 * Listing, downloading and deleting models run on workers that hold their own reference to the
 * engine, and their results come back through coroutines. Sizes and errors are translated between
 * the core's types and the application's on the way in and out.
 */
#include "desktop/services/dictation/settings_store.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/dictation/models.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::services {
namespace {

// The switch has no default label, so a compiler can warn when an enumerator is added and not
// mapped. The return after it covers a value outside the enumerators, which becomes base.
dictation::ModelSize core_size(models::ModelSize size) noexcept {
  switch (size) {
    case models::ModelSize::tiny:
      return dictation::ModelSize::tiny;
    case models::ModelSize::base:
      return dictation::ModelSize::base;
    case models::ModelSize::small:
      return dictation::ModelSize::small;
    case models::ModelSize::medium:
      return dictation::ModelSize::medium;
  }
  return dictation::ModelSize::base;
}

models::ModelSize app_size(dictation::ModelSize size) noexcept {
  switch (size) {
    case dictation::ModelSize::tiny:
      return models::ModelSize::tiny;
    case dictation::ModelSize::base:
      return models::ModelSize::base;
    case dictation::ModelSize::small:
      return models::ModelSize::small;
    case dictation::ModelSize::medium:
      return models::ModelSize::medium;
  }
  return models::ModelSize::base;
}

// Only a validation error keeps its kind; every other core error becomes internal, with its
// display text as the message.
models::MarblewickError error_of(const Error& error) {
  const auto kind = error.kind() == ErrorKind::Validation ? models::MarblewickErrorKind::validation
                                                          : models::MarblewickErrorKind::internal;
  return {kind, error.display()};
}

// An absent source leaves the target as it was, so merging an object that holds one key changes
// that one field at most.
template <class T>
void take(std::optional<T>& into, std::optional<T>& from) {
  if (from) into = std::move(from);
}

// Fields are merged by name here, so a field of StoredDictationSettings without a line in this
// list would be dropped in decoding and come out as its default.
void take_all(models::StoredDictationSettings& into, models::StoredDictationSettings& from) {
  take(into.enabled, from.enabled);
  take(into.activation_mode, from.activation_mode);
  take(into.auto_stop_on_silence, from.auto_stop_on_silence);
  take(into.hotkey_key, from.hotkey_key);
  take(into.hotkey_modifiers, from.hotkey_modifiers);
  take(into.language, from.language);
  take(into.model_size, from.model_size);
  take(into.add_punctuation, from.add_punctuation);
  take(into.capitalize_sentences, from.capitalize_sentences);
  take(into.remove_fillers, from.remove_fillers);
  take(into.app_rules, from.app_rules);
  take(into.voice_commands_enabled, from.voice_commands_enabled);
  take(into.delete_commands_enabled, from.delete_commands_enabled);
}

// The length is passed along because a view's data need not end in a null character. The QString
// is built once, on first use.
const QString& storage_key() {
  static const QString key = QString::fromUtf8(models::dictation_settings_key.data(),
                                               static_cast<qsizetype>(models::dictation_settings_key.size()));
  return key;
}

}  // namespace

models::DictationSettings decode_dictation_settings(std::string_view text) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  // Text that does not parse gives a null document, which is not an object either, so broken,
  // empty and array texts all end here.
  if (!document.isObject()) return {};
  models::StoredDictationSettings stored;
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Each key on its own, so that a value that does not read leaves the
    // others standing; an unknown key reads as nothing.
    QJsonObject one;
    one.insert(it.key(), it.value());
    // Wrapping the pair in an object of its own lets the ordinary reader for the whole struct
    // handle it. With a bad model_size beside a good language, the first read fails and is skipped
    // while the second still sets the language.
    const QByteArray single = QJsonDocument(one).toJson(QJsonDocument::Compact);
    auto read = json::read<models::StoredDictationSettings>(std::string_view(single.constData(), single.size()));
    if (read) take_all(stored, *read);
  }
  return std::move(stored).with_defaults();
}

// Percentages round down: 1 of 3 bytes is 100 / 3 = 33, and 50 of 200 is 25. 100 is reached only
// when completed is at least total.
models::ModelDownloadProgress download_progress_of(models::ModelSize size, std::string language,
                                                   std::uint64_t completed, std::uint64_t total) {
  if (total == 0) total = models::file_size_bytes(size);
  std::uint64_t percent = 0;
  // Taken first because it also covers a total that is still 0, so neither division below can
  // divide by zero.
  if (completed >= total) {
    percent = 100;
  } else if (completed > std::numeric_limits<std::uint64_t>::max() / 100) {
    // Here total > completed, so total / 100 is far from 0.
    percent = completed / (total / 100);
  } else {
    percent = completed * 100 / total;
  }
  // The cap matters for the divide-first branch, where total / 100 is rounded down and the
  // quotient could come out slightly high. It also keeps the value within the 8-bit field.
  return {.size = size,
          .language = std::move(language),
          .bytes_downloaded = completed,
          .total_bytes = total,
          .percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100))};
}

// Creating the engine is the only step whose error is returned; nothing is built when it fails.
// The engine's unique ownership turns into shared ownership here, since workers hold it beside the
// store.
Result<std::unique_ptr<DictationSettingsStore>> DictationSettingsStore::open(
    const platform::UserPaths& paths, QSettings& settings, std::function<void()> on_settings_changed) {
  auto models = dictation::WhisperEngine::create(paths);
  if (!models) return std::unexpected(std::move(models.error()));
  return std::make_unique<DictationSettingsStore>(settings,
                                                  std::shared_ptr<dictation::WhisperEngine>(std::move(*models)),
                                                  std::move(on_settings_changed), system_permission_checks());
}

DictationSettingsStore::DictationSettingsStore(QSettings& settings, std::shared_ptr<dictation::WhisperEngine> models,
                                               std::function<void()> on_settings_changed,
                                               DictationPermissionChecks checks)
    : settings_(settings),
      models_(std::move(models)),
      on_settings_changed_(std::move(on_settings_changed)),
      checks_(std::move(checks)) {}

DictationSettingsStore::~DictationSettingsStore() = default;

models::DictationSettings DictationSettingsStore::load() const {
  const QVariant value = settings_.value(storage_key());
  if (!value.isValid()) return {};
  return decode_dictation_settings(value.toString().toStdString());
}

DictationResult DictationSettingsStore::save(const models::DictationSettings& settings) {
  // Read before setValue, which would otherwise make the comparison below see the new settings on
  // both sides.
  const models::DictationSettings before = load();
  settings_.setValue(storage_key(), QString::fromStdString(json::to_string(settings)));
  // QSettings may delay its writing, so sync forces it now and lets status() report a failed write
  // to this call.
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::internal, "Could not store the dictation settings"});
  }
  // The text is written even when nothing changed; only the callback depends on the difference.
  if (settings != before && on_settings_changed_) on_settings_changed_();
  return {};
}

QCoro::Task<std::vector<models::ModelInfo>> DictationSettingsStore::available_models() const {
  // The language is loaded here, on the caller's thread, and the worker gets copies of it and of
  // the engine pointer. It never touches the store or its QSettings.
  auto running = work::run_blocking([models = models_, language = load().language] {
    std::vector<models::ModelInfo> listed;
    listed.reserve(models::all_model_sizes.size());
    for (const models::ModelSize size : models::all_model_sizes) {
      listed.push_back({.size = size,
                        .language = language,
                        .downloaded = models->is_model_downloaded(core_size(size), language),
                        .file_size_bytes = models::file_size_bytes(size),
                        .ram_usage_mb = models::ram_usage_mb(size)});
    }
    return listed;
  });
  // Nothing of the store is used after this suspension, only the future that the coroutine frame
  // holds.
  co_return co_await running;
}

QCoro::Task<DictationResult> DictationSettingsStore::download_model(models::ModelSize size, std::string language) {
  // The engine is held by the worker, so a store that goes meanwhile leaves
  // the download to finish (and clean up) on its own.
  auto running = work::run_blocking([models = models_, size, language = std::move(language)]() -> DictationResult {
    auto done = models->download_model(core_size(size), language);
    if (!done) return std::unexpected(error_of(done.error()));
    return {};
  });
  co_return co_await running;
}

// Same shape as the download: the size, language and engine pointer travel with the worker, and a
// core error comes back translated by error_of.
QCoro::Task<DictationResult> DictationSettingsStore::delete_model(models::ModelSize size, std::string language) {
  auto running = work::run_blocking([models = models_, size, language = std::move(language)]() -> DictationResult {
    auto done = models->delete_model(core_size(size), language);
    if (!done) return std::unexpected(error_of(done.error()));
    return {};
  });
  co_return co_await running;
}

// Asks the engine directly on the calling thread, without a worker. The engine's raw byte counts
// go through download_progress_of, so an unknown total is replaced by the size's estimate.
std::optional<models::ModelDownloadProgress> DictationSettingsStore::download_progress() const {
  auto progress = models_->get_download_progress();
  if (!progress) return std::nullopt;
  return download_progress_of(app_size(progress->size), std::move(progress->language), progress->bytes_downloaded,
                              progress->total_bytes);
}

QCoro::Task<bool> DictationSettingsStore::microphone_allowed() const {
  // check_off_thread takes the function by value, so the worker runs a copy and not the store's
  // member.
  co_return co_await check_off_thread(checks_.microphone);
}

QCoro::Task<bool> DictationSettingsStore::accessibility_allowed() const {
  co_return co_await check_off_thread(checks_.accessibility);
}

}  // namespace mw::services
