/*
 * Gives a QML engine network managers whose requests come back as replies that have already
 * failed. The engine gets its managers from one shared factory, and createRequest builds the
 * failed reply itself instead of calling the base class, which is what would start a transfer.
 */
#include "desktop/views/editor/rendered/refusing_network.hpp"

#include <QImageReader>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

namespace mw::views::editor::rendered {

namespace {

// Finished and failed from the start; its signals come once the caller
// has had the chance to connect to them.
class RefusedNetworkReply final : public QNetworkReply {
 public:
  RefusedNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    setError(QNetworkReply::ContentAccessDenied, QStringLiteral("The note editor loads nothing from the network"));
    setFinished(true);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Signals emitted inside the constructor would reach nobody, as the caller does not hold the
    // reply yet. The queued call waits for the event loop, and is dropped if the reply is deleted
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit errorOccurred(QNetworkReply::ContentAccessDenied);
          emit finished();
        },
        Qt::QueuedConnection);
  }

  void abort() override {}
  [[nodiscard]] qint64 bytesAvailable() const override { return 0; }
  [[nodiscard]] bool isSequential() const override { return true; }

 protected:
  // No data will ever come, which a sequential device reports with -1; 0 would mean that more may
  // follow.
  qint64 readData(char* /*data*/, qint64 /*max_size*/) override { return -1; }
};

RefusingNetworkAccessManagerFactory& refusing_network_factory() {
  static RefusingNetworkAccessManagerFactory factory;
  return factory;
}

}  // namespace

RefusingNetworkAccessManager::RefusingNetworkAccessManager(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* RefusingNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                           QIODevice* /*outgoing_data*/) {
  return new RefusedNetworkReply(operation, request, this);
}

QNetworkAccessManager* RefusingNetworkAccessManagerFactory::create(QObject* parent) {
  return new RefusingNetworkAccessManager(parent);
}

void install_refusing_network(QQmlEngine& engine) {
  // The limit is static in QImageReader, so it holds for images read anywhere in the process, not
  // just by this engine.
  QImageReader::setAllocationLimit(note_image_allocation_limit_mb);
  // The factory outlives every engine: it is never destroyed.
  engine.setNetworkAccessManagerFactory(&refusing_network_factory());
}

}  // namespace mw::views::editor::rendered
