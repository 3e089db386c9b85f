#pragma once

// One of this machine's on/off choices, with its default. Kept in the
// preferences file; without one it lasts for the run.

#include <QSettings>
#include <QString>

namespace mw::shell {

class FlagPreference {
 public:
  FlagPreference(QSettings* store, const char* key, bool fallback)
      : store_(store), key_(QLatin1String(key)), in_memory_(fallback), fallback_(fallback) {}

  [[nodiscard]] bool value() const { return store_ == nullptr ? in_memory_ : store_->value(key_, fallback_).toBool(); }

  // False, and nothing written, when `value` is the choice already.
  bool set(bool value) {
    if (value == this->value()) return false;
    if (store_ == nullptr) {
      in_memory_ = value;
      return true;
    }
    store_->setValue(key_, value);
    store_->sync();
    return true;
  }

 private:
  QSettings* store_;
  QString key_;
  bool in_memory_;
  bool fallback_;
};

}  // namespace mw::shell
