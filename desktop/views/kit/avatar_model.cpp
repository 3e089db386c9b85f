/*
 * Turns a change of loader, address or size into a new avatar URL, and the URL into a picture from
 * the cache or from a download. The setters feed refresh, which calls start_load only when the URL
 * differs; start_load tests whether a load is due, and load completes it as a coroutine. The
 * generation number ties an answer to the URL it was asked for.
 */
#include "desktop/views/kit/avatar_model.hpp"

#include <QCoro/QCoroFuture>

#include <optional>
#include <utility>

#include "desktop/views/kit/avatar_address.hpp"

namespace mw::kit {

AvatarModel::AvatarModel(QObject* parent) : QObject(parent) {}

AvatarModel::~AvatarModel() = default;

void AvatarModel::set_loader(AvatarLoader* loader) {
  if (loader_ == loader) return;
  loader_ = loader;
  emit loaderChanged();
  refresh();
}

void AvatarModel::set_email(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit emailChanged();
  refresh();
}

void AvatarModel::set_size(double size) {
  if (size_ == size) return;
  size_ = size;
  emit sizeChanged();
  refresh();
}

void AvatarModel::classBegin() { complete_ = false; }

void AvatarModel::componentComplete() {
  complete_ = true;
  refresh();
  // Covers a URL that refresh found unchanged; if refresh has just begun a load, the loading_ test
  // ends this call.
  start_load();
}

void AvatarModel::refresh() {
  if (!complete_) return;
  QString initials = avatar_initials(email_);
  if (initials != initials_) {
    initials_ = std::move(initials);
    emit initialsChanged();
  }
  std::optional<QUrl> url = loader_.isNull() ? std::nullopt : loader_->url_for(email_, size_);
  QUrl next = url.value_or(QUrl());
  if (next == url_) return;
  url_ = std::move(next);
  ++generation_;
  // Before anything else is shown for the new address.
  set_picture(QImage());
  // The old URL's download may still be running, and start_load returns while loading_ is set, so
  // without this reset the new URL would not load.
  set_loading(false);
  emit urlChanged();
  start_load();
}

void AvatarModel::start_load() {
  if (!complete_ || url_.isEmpty() || loader_.isNull() || has_picture() || loading_) return;
  if (!loader_->shows_avatars()) return;
  if (auto cached = AvatarCache::shared().find(url_)) {
    set_picture(std::move(*cached));
    return;
  }
  set_loading(true);
  (void)load(url_, generation_);
}

QCoro::Task<> AvatarModel::load(QUrl url, std::uint64_t generation) {
  const QPointer<AvatarModel> self(this);
  QFuture<std::optional<QImage>> download = loader_->download(url);
  std::optional<QImage> picture = co_await download;
  // `self` is tested first, since generation_ can be read only while the model lives. An answer
  // for generation 1 arriving at generation 2 is dropped uncached, and loading_ is left to the
  // newer load.
  if (self.isNull() || generation != generation_) co_return;
  if (picture) {
    AvatarCache::shared().insert(url, *picture);
    set_picture(std::move(*picture));
  }
  set_loading(false);
}

void AvatarModel::set_picture(QImage picture) {
  if (picture.isNull() && picture_.isNull()) return;
  picture_ = std::move(picture);
  emit pictureChanged();
}

void AvatarModel::set_loading(bool loading) {
  if (loading_ == loading) return;
  loading_ = loading;
  emit isLoadingChanged();
}

}  // namespace mw::kit
