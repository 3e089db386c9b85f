/*
 * Fetches avatar pictures over HTTP on a pool of two threads and keeps decoded ones in a
 * process-wide cache guarded by a mutex. A download runs from AvatarLoader::download through
 * download_avatar to avatar_picture_in, which decides whether an answer becomes a picture. Loader
 * and cache do not touch each other: the caller looks in the cache, asks for a download and
 * inserts the result. Nor does download consult shows_avatars, so that question is the caller's to
 * ask first.
 */
#include "desktop/views/kit/avatar_loader.hpp"

#include <QByteArray>
#include <QSettings>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "core/net/curl_http_client.hpp"
#include "core/platform/thread_handoff.hpp"
#include "desktop/views/kit/avatar_address.hpp"

namespace mw::kit {
namespace {

// Whether a Content-Type value names an image type, in any case, whatever its
// parameters.
bool is_image_type(std::string_view content_type) {
  const auto media = content_type.substr(0, content_type.find(';'));
  constexpr std::string_view image = "image/";
  // A bare "image/" without a subtype is refused, and the loop below can then index its six
  // characters without a bounds check.
  if (media.size() <= image.size()) return false;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const char c = media[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != image[i]) return false;
  }
  return true;
}

std::optional<QImage> download_avatar(const std::shared_ptr<net::HttpClient>& http, const std::string& url) {
  net::HttpRequest request;
  request.url = url;
  // One byte short of the bound, so that a body of the bound itself fails.
  request.limits.max_body_bytes = max_avatar_bytes - 1;
  request.limits.read_failed_body = false;
  const auto response = http->send(request);
  if (!response) return std::nullopt;
  return avatar_picture_in(*response);
}

}  // namespace

AvatarCache& AvatarCache::shared() {
  static AvatarCache cache;
  return cache;
}

std::optional<QImage> AvatarCache::find(const QUrl& url) const {
  const std::lock_guard lock(mutex_);
  const QImage* picture = pictures_.object(url.toString());
  if (picture == nullptr) return std::nullopt;
  // The copy is made while the lock is held, because the cache owns the object and a later insert
  // may delete it.
  return *picture;
}

void AvatarCache::insert(const QUrl& url, const QImage& picture) {
  const std::lock_guard lock(mutex_);
  // The cache takes ownership, and each entry costs 1, so a 51st address evicts the least recently
  // used one.
  pictures_.insert(url.toString(), new QImage(picture));
}

void AvatarCache::clear() {
  const std::lock_guard lock(mutex_);
  pictures_.clear();
}

std::optional<QImage> avatar_picture_in(const net::HttpResponse& response) {
  if (response.status != 200 || !is_image_type(response.content_type)) return std::nullopt;
  const auto body = response.body.expose();
  // A body of 1048576 bytes is refused, one of 1048575 still goes to the decoder.
  if (body.empty() || body.size() >= max_avatar_bytes) return std::nullopt;
  QImage picture;
  // fromRawData does not copy the bytes; they only have to last until loadFromData returns, and
  // `response` holds them that long.
  if (!picture.loadFromData(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())))) {
    return std::nullopt;
  }
  return picture;
}

AvatarLoader::AvatarLoader(QString base_url, QSettings* preferences, std::shared_ptr<net::HttpClient> http,
                           QObject* parent)
    : QObject(parent),
      base_url_(std::move(base_url)),
      preferences_(preferences),
      http_(http ? std::move(http) : std::make_shared<net::CurlHttpClient>()) {
  pool_.setMaxThreadCount(2);
}

AvatarLoader::~AvatarLoader() { pool_.waitForDone(); }

std::optional<QUrl> AvatarLoader::url_for(const QString& email, double size) const {
  return avatar_url(base_url_, email, size);
}

bool AvatarLoader::shows_avatars() const {
  if (preferences_ == nullptr) return true;
  const QVariant stored = preferences_->value(QLatin1String(show_avatar_key.data(), show_avatar_key.size()));
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  // The INI file keeps booleans as these two words; anything else is no choice.
  return stored.typeId() != QMetaType::QString || stored.toString() != QLatin1String("false");
}

QFuture<std::optional<QImage>> AvatarLoader::download(const QUrl& url) {
  // The task captures a share of the client and the address as a plain string, not `this`, so the
  // worker reads no member of the loader.
  return QtConcurrent::run(
      &pool_, platform::handed_over([http = http_, address = url.toString(QUrl::FullyEncoded).toStdString()] {
        return download_avatar(http, address);
      }));
}

}  // namespace mw::kit
