#pragma once

// The avatar service as the views reach it: the addresses it gives
// pictures at, whether the user allows the download at all ("showAvatar" in
// the settings store, on unless they turned it off: the address's digest
// goes to another party), the downloads on a worker thread of the loader's
// own through the core's HTTP client, and the process-wide memory cache of
// the pictures downloaded.

#include <QCache>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/net/http_client.hpp"

class QSettings;

namespace mw::kit {

// The last 50 pictures, by their address; never written to disk. Safe from
// any thread.
class AvatarCache {
 public:
  static constexpr int capacity = 50;

  [[nodiscard]] static AvatarCache& shared();

  [[nodiscard]] std::optional<QImage> find(const QUrl& url) const;
  void insert(const QUrl& url, const QImage& picture);
  void clear();

 private:
  mutable std::mutex mutex_;
  QCache<QString, QImage> pictures_{capacity};
};

// The picture in an answer: only a 200 answer whose type is image/* and
// whose body is under max_avatar_bytes and decodes; none for anything else.
inline constexpr std::size_t max_avatar_bytes = std::size_t{1} << 20;
[[nodiscard]] std::optional<QImage> avatar_picture_in(const net::HttpResponse& response);

class AvatarLoader final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::string_view show_avatar_key = "showAvatar";
  // The service the application asks by default.
  static constexpr std::string_view public_service = "https://www.gravatar.com";

  // `base_url`: the service's scheme and host ("https://…"). `preferences`:
  // the settings store the switch is read from, outliving the loader; none
  // leaves avatars on. `http`: the client downloads go through; none makes a
  // CurlHttpClient.
  AvatarLoader(QString base_url, QSettings* preferences, std::shared_ptr<net::HttpClient> http = nullptr,
               QObject* parent = nullptr);
  // Waits for the downloads under way.
  ~AvatarLoader() override;
  AvatarLoader(const AvatarLoader&) = delete;
  AvatarLoader& operator=(const AvatarLoader&) = delete;

  [[nodiscard]] const QString& base_url() const noexcept { return base_url_; }
  // Where the avatar of `email` at `size` points is (avatar_url).
  [[nodiscard]] std::optional<QUrl> url_for(const QString& email, double size) const;
  // "showAvatar" as stored: false only for a stored false; absent, or no
  // boolean, is on.
  [[nodiscard]] bool shows_avatars() const;

  // Downloads `url` on the loader's worker; the future holds the picture,
  // or none for a failed exchange or an answer avatar_picture_in refuses.
  // Neither reads nor fills the cache.
  [[nodiscard]] QFuture<std::optional<QImage>> download(const QUrl& url);

 private:
  QString base_url_;
  QSettings* preferences_;
  std::shared_ptr<net::HttpClient> http_;
  QThreadPool pool_;
};

}  // namespace mw::kit
