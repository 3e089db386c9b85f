#pragma once

// One avatar view's state for QML: the address and size it is given, the
// avatar address worked out from them, the initials, and the picture once
// loaded. A load starts when the view is complete and again whenever the
// address changes; a change of address first clears the picture, so the
// previous account's face never shows beside the new address. Nothing is
// fetched while the user has not turned avatars on. GUI thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <cstdint>

#include "desktop/views/kit/avatar_loader.hpp"

namespace mw::kit {

class AvatarModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  // The application's loader; none loads nothing.
  Q_PROPERTY(mw::kit::AvatarLoader* loader READ loader WRITE set_loader NOTIFY loaderChanged)
  // Empty: no address.
  Q_PROPERTY(QString email READ email WRITE set_email NOTIFY emailChanged)
  Q_PROPERTY(double size READ size WRITE set_size NOTIFY sizeChanged)
  // Empty while there is none.
  Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
  Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
  Q_PROPERTY(bool hasPicture READ has_picture NOTIFY pictureChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)

 public:
  explicit AvatarModel(QObject* parent = nullptr);
  ~AvatarModel() override;
  AvatarModel(const AvatarModel&) = delete;
  AvatarModel& operator=(const AvatarModel&) = delete;

  [[nodiscard]] AvatarLoader* loader() const noexcept { return loader_; }
  void set_loader(AvatarLoader* loader);
  [[nodiscard]] const QString& email() const noexcept { return email_; }
  void set_email(const QString& email);
  [[nodiscard]] double size() const noexcept { return size_; }
  void set_size(double size);

  [[nodiscard]] QUrl url() const { return url_; }
  [[nodiscard]] const QString& initials() const noexcept { return initials_; }
  [[nodiscard]] QImage picture() const { return picture_; }
  [[nodiscard]] bool has_picture() const noexcept { return !picture_.isNull(); }
  [[nodiscard]] bool is_loading() const noexcept { return loading_; }

  void classBegin() override;
  void componentComplete() override;

 signals:
  void loaderChanged();
  void emailChanged();
  void sizeChanged();
  void urlChanged();
  void initialsChanged();
  void pictureChanged();
  void isLoadingChanged();

 private:
  // The address and initials worked out again; a new address clears the
  // picture and loads.
  void refresh();
  void start_load();
  // Drops its answer when the address changed or the model went meanwhile.
  QCoro::Task<> load(QUrl url, std::uint64_t generation);
  void set_picture(QImage picture);
  void set_loading(bool loading);

  QPointer<AvatarLoader> loader_;
  QString email_;
  double size_ = 28;
  QUrl url_;
  QString initials_;
  QImage picture_;
  bool loading_ = false;
  // Counts the addresses taken, so a load can tell it is stale.
  std::uint64_t generation_ = 0;
  // False between QML's classBegin and componentComplete.
  bool complete_ = true;
};

}  // namespace mw::kit
