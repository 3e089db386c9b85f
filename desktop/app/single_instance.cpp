#include "desktop/app/single_instance.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>

#include "desktop/app/log.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace mw::shell {
namespace {

namespace fs = std::filesystem;

// Connecting to a local socket answers at once or not at all; this only
// bounds a listener that stopped reading.
constexpr int hand_off_timeout_ms = 2000;

constexpr QByteArrayView raise_line = "raise";
constexpr QByteArrayView open_prefix = "open ";

// `path` as a directory only this user may enter: made 0700 when missing;
// one of ours is narrowed to 0700, anything else is refused.
bool make_private_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) return false;
  if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Short enough for a socket address, and the same for the same directory.
std::string socket_name(const platform::UserPaths& paths) {
  const std::string key = paths.config_dir ? paths.config_dir->string() : std::string();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(16);
  return "instance-" + digest.toStdString() + ".sock";
}

// The first private directory in which the socket's whole path fits a local
// socket's address: the runtime directory, else the temporary one, else
// /tmp, so a long TMPDIR or XDG_RUNTIME_DIR never leaves launches unable to
// find each other.
std::optional<fs::path> socket_path_for(const platform::EnvironmentLookup& environment, const std::string& name) {
  std::vector<fs::path> candidates;
  if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute()) {
    candidates.push_back(fs::path(*runtime) / "marblewick");
  }
  const std::string own = "marblewick-" + std::to_string(::getuid());
  std::error_code error;
  if (const fs::path temp = fs::temp_directory_path(error); !error) candidates.push_back(temp / own);
  candidates.push_back(fs::path("/tmp") / own);
  for (const fs::path& directory : candidates) {
    fs::path path = directory / name;
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) continue;
    if (make_private_directory(directory)) return path;
  }
  return std::nullopt;
}

std::optional<uid_t> peer_uid(const QLocalSocket& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto fd = static_cast<int>(peer.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool answers(const QString& path) {
  QLocalSocket probe;
  probe.connectToServer(path);
  const bool connected = probe.waitForConnected(hand_off_timeout_ms);
  if (connected) probe.disconnectFromServer();
  return connected;
}

}  // namespace

SingleInstance::SingleInstance(SingleInstanceOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  if (const auto path = socket_path_for(options_.environment, socket_name(options_.paths))) {
    socket_path_ = QString::fromStdString(path->string());
  } else {
    shell_log().warn("No private directory for the instance socket; other launches cannot hand over");
  }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::raise_message() { return QString::fromLatin1(raise_line.data(), raise_line.size()); }

QString SingleInstance::open_message(const QString& url) {
  return QString::fromLatin1(open_prefix.data(), open_prefix.size()) + url;
}

bool SingleInstance::try_hand_off(const QString& message) {
  if (!socket_path_) return false;
  const QByteArray line = message.toUtf8();
  if (line.size() > max_message_bytes || line.contains('\n')) return false;
  QLocalSocket socket;
  socket.connectToServer(*socket_path_, QIODevice::WriteOnly);
  if (!socket.waitForConnected(hand_off_timeout_ms)) return false;
  socket.write(line + '\n');
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(hand_off_timeout_ms)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(hand_off_timeout_ms);
  return true;
}

bool SingleInstance::listen() {
  if (!socket_path_) return false;
  if (is_listening()) return true;
  if (server_ == nullptr) {
    // No socket options: with them Qt binds elsewhere and renames the socket
    // into place, over a running instance's. The directory keeps others out.
    server_ = new QLocalServer(this);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
  }
  if (server_->listen(*socket_path_)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) {
    shell_log().warn("Could not listen for other launches: {}", server_->errorString().toStdString());
    return false;
  }
  // Only a socket nobody answers on is left over from an instance gone.
  if (answers(*socket_path_)) return false;
  QLocalServer::removeServer(*socket_path_);
  if (server_->listen(*socket_path_)) return true;
  shell_log().warn("Could not listen for other launches: {}", server_->errorString().toStdString());
  return false;
}

bool SingleInstance::is_listening() const { return server_ != nullptr && server_->isListening(); }

void SingleInstance::accept_connections() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    if (peer_uid(*peer) != options_.accepted_uid) {
      shell_log().warn("Refused a connection to the instance socket from another user");
      peer->abort();
      peer->deleteLater();
      continue;
    }
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read_messages(*peer); });
    connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
      read_messages(*peer);
      peer->deleteLater();
    });
  }
}

void SingleInstance::read_messages(QLocalSocket& peer) {
  for (;;) {
    const bool whole_line = peer.canReadLine();
    if (!whole_line && peer.bytesAvailable() <= max_message_bytes) return;
    // Room for the longest message, its line break and readLine's own NUL.
    QByteArray line = whole_line ? peer.readLine(max_message_bytes + 2) : QByteArray();
    if (!line.endsWith('\n')) {
      shell_log().warn("Dropped a connection to the instance socket: message too long");
      peer.abort();
      return;
    }
    line.chop(1);
    handle_line(line);
  }
}

void SingleInstance::handle_line(const QByteArray& line) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(line);
  if (decoder.hasError()) return;
  if (line == raise_line) {
    emit raiseRequested();
  } else if (line.startsWith(open_prefix) && line.size() > open_prefix.size()) {
    emit urlReceived(text.mid(open_prefix.size()));
  }
}

}  // namespace mw::shell
