#pragma once

// The editor's QML never fetches anything from the network: a note's image
// line with a remote address would tell the address's server that the note
// was opened, and from where. An engine given `install_refusing_network`
// answers every network request (an image, a component, an
// XMLHttpRequest) with an error at once, without a connection. It also
// caps what one decoded image may take, so a huge picture in the note's
// folder cannot exhaust memory.

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

class QQmlEngine;

namespace mw::views::editor::rendered {

// Fails every request it is given with ContentAccessDenied.
class RefusingNetworkAccessManager final : public QNetworkAccessManager {
  Q_OBJECT

 public:
  explicit RefusingNetworkAccessManager(QObject* parent = nullptr);

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                               QIODevice* outgoing_data = nullptr) override;
};

// Makes only refusing managers. Stateless: any thread may call `create`.
class RefusingNetworkAccessManagerFactory final : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override;
};

// Most memory one image may take when decoded, in megabytes.
inline constexpr int note_image_allocation_limit_mb = 64;

// Gives `engine` the refusing factory (before it makes any request) and
// sets the image allocation limit.
void install_refusing_network(QQmlEngine& engine);

}  // namespace mw::views::editor::rendered
