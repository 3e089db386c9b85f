#pragma once

// One running application per user and configuration directory. The first
// instance listens on a local socket; a later launch connects, hands over
// what it was started for ("raise", or "open <url>") and exits. The socket
// lies in a directory only this user may enter, and the listener also
// checks each caller's user id, so no other user can drive the application.

#include <sys/types.h>
#include <unistd.h>

#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "core/platform/environment.hpp"
#include "core/platform/user_paths.hpp"

class QLocalServer;
class QLocalSocket;

namespace mw::shell {

struct SingleInstanceOptions {
  // The configuration directory names the socket, so that two homes (tests)
  // keep apart.
  platform::UserPaths paths;
  // XDG_RUNTIME_DIR is read through it.
  platform::EnvironmentLookup environment = platform::process_environment;
  // The only user whose connections are heard.
  uid_t accepted_uid = ::getuid();
};

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The longest message, without its line break; a longer line ends the
  // connection.
  static constexpr qsizetype max_message_bytes = 8192;

  // The directory: "marblewick" in XDG_RUNTIME_DIR, else
  // "marblewick-<uid>" in the temporary directory, else in /tmp: the first
  // in which the socket's path fits a socket address, made 0700 and used
  // only when it is a directory of this user (not a link).
  explicit SingleInstance(SingleInstanceOptions options, QObject* parent = nullptr);
  ~SingleInstance() override;

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // None when no private directory could be had: then there is neither
  // hand-off nor listening.
  [[nodiscard]] const std::optional<QString>& socket_path() const noexcept { return socket_path_; }

  [[nodiscard]] static QString raise_message();
  [[nodiscard]] static QString open_message(const QString& url);

  // When an instance answers on the socket, sends it `message` and answers
  // true: this process has handed over and exits. False when none answers,
  // or when `message` is not one line of at most max_message_bytes (it is
  // then not sent).
  [[nodiscard]] bool try_hand_off(const QString& message);

  // Becomes the instance others hand over to. A socket left by an instance
  // that is gone is removed, but only after connecting to it failed; false
  // when another instance answers there or listening fails.
  [[nodiscard]] bool listen();
  [[nodiscard]] bool is_listening() const;

 signals:
  void raiseRequested();
  void urlReceived(QString url);

 private:
  void accept_connections();
  void read_messages(QLocalSocket& peer);
  void handle_line(const QByteArray& line);

  SingleInstanceOptions options_;
  std::optional<QString> socket_path_;
  QLocalServer* server_ = nullptr;
};

}  // namespace mw::shell
