/*
 * Checks that a note's picture addresses resolve only to real files inside the note's folder, and
 * that a QML engine set up to refuse the network never reaches a server. The path tests share a
 * fixture that lays out a folder with neighbours and symlinks, then feed it to the resolver
 * directly and through its QML wrapper. The network tests pair a local listener with a real QML
 * Image: one run on a plain engine proves the listener notices a fetch, which gives meaning to the
 * zero counts expected from the refusing engine. In between, parsed Markdown is turned into the
 * detail maps for image and rule rows.
 */
#include "desktop/views/editor/rendered/note_images.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/markdown/document_parser.hpp"
#include "desktop/views/editor/rendered/note_images_qml.hpp"
#include "desktop/views/editor/rendered/refusing_network.hpp"
#include "desktop/views/editor/rendered/row_details.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test::rendered_note_images_tests {

namespace fs = std::filesystem;
using views::editor::rendered::resolve_note_image;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A note's folder with pictures in it and beside it, and symlinks leading
// out of it and within it.
class NoteFolder : public ::testing::Test {
 protected:
  // The files come first because write_file also creates the parent folders; creating a symlink
  // does not, and would throw without note().
  void SetUp() override {
    write_file(note() / "pic.png", "png");
    write_file(note() / "sub dir" / "b.png", "png");
    write_file(note() / "images" / "c%d.png", "png");
    write_file(outside() / "secret.png", "png");
    // This folder's path begins with the same characters as note(), so a resolver comparing plain
    // string prefixes would wrongly take x.png as inside.
    write_file(root_.path() / "note-sibling" / "x.png", "png");
    fs::create_symlink(outside() / "secret.png", note() / "link.png");
    fs::create_directory_symlink(outside(), note() / "linkdir");
    fs::create_symlink(note() / "pic.png", note() / "inner-link.png");
    fs::create_directory_symlink(note() / "images", note() / "images-link");
  }

  fs::path note() const { return root_.path() / "note"; }
  fs::path outside() const { return root_.path() / "outside"; }

  TempDir root_;
};

// Escapes count after decoding: "sub%20dir%2F..%2F..%2Foutside/secret.png" becomes "sub
// dir/../../outside/secret.png", which leaves the folder. "sub%20dir/../pic.png" would end at a
// file inside and is still refused, so the rule is about the ".." step and not just where the path
// ends.
TEST_F(NoteFolder, OnlyFilesInsideTheFolderReachedWithoutLinksResolve) {
  struct Case {
    std::string address;
    std::optional<std::string> inside;  // none: refused
  };
  // Joined into addresses without escaping, so these cases rely on the temporary path holding no
  // "%", "?" or "#".
  const std::string folder = note().string();
  const std::vector<Case> cases = {
      {"pic.png", "pic.png"},
      {"./pic.png", "pic.png"},
      {"sub%20dir/b.png", "sub dir/b.png"},
      {"images/c%25d.png", "images/c%d.png"},
      {"pic.png?v=2", "pic.png"},
      {"pic.png#top", "pic.png"},
      {folder + "/pic.png", "pic.png"},
      {folder + "/sub%20dir/b.png", "sub dir/b.png"},
      // Not there, or not a file.
      {"missing.png", std::nullopt},
      {"sub%20dir", std::nullopt},
      {"images/", std::nullopt},
      {"", std::nullopt},
      // Remote, or any other scheme.
      {"http://127.0.0.1/pic.png", std::nullopt},
      {"https://example.com/pic.png", std::nullopt},
      {"HTTPS://example.com/pic.png", std::nullopt},
      {"ftp://example.com/pic.png", std::nullopt},
      {"//example.com/pic.png", std::nullopt},
      {"file://" + folder + "/pic.png", std::nullopt},
      {"file:pic.png", std::nullopt},
      {"data:image/png;base64,iVBORw0KGgo=", std::nullopt},
      {"C:/pic.png", std::nullopt},
      // Out of the folder.
      {(outside() / "secret.png").string(), std::nullopt},
      {(root_.path() / "note-sibling" / "x.png").string(), std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"../outside/secret.png", std::nullopt},
      {"sub%20dir/../pic.png", std::nullopt},
      {"%2E%2E/outside/secret.png", std::nullopt},
      {"sub%20dir%2F..%2F..%2Foutside/secret.png", std::nullopt},
      {folder + "/../outside/secret.png", std::nullopt},
      // Through a symlink, wherever it leads.
      {"link.png", std::nullopt},
      {"linkdir/secret.png", std::nullopt},
      {"inner-link.png", std::nullopt},
      {"images-link/c%25d.png", std::nullopt},
      // Not a valid address.
      {"bad%zz.png", std::nullopt},
      {"pic.png%", std::nullopt},
      {"pic%00.png", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> resolved = resolve_note_image(c.address, note());
    if (c.inside) {
      // Must be an ASSERT, since the next two checks dereference the result.
      ASSERT_TRUE(resolved.has_value()) << c.address;
      // Path equality compares element by element without touching the disk, so "./pic.png" has to
      // come back with its "." already removed.
      EXPECT_EQ(*resolved, note() / *c.inside) << c.address;
      EXPECT_TRUE(fs::is_regular_file(*resolved)) << c.address;
    } else {
      EXPECT_FALSE(resolved.has_value()) << c.address << " gave " << resolved.value_or("").string();
    }
  }
}

// Three ways to have no usable base: an empty path, a relative one, and an absolute one that does
// not exist.
TEST_F(NoteFolder, AnUnknownOrRelativeFolderResolvesNothing) {
  EXPECT_FALSE(resolve_note_image("pic.png", fs::path()).has_value());
  EXPECT_FALSE(resolve_note_image("pic.png", fs::path("note")).has_value());
  EXPECT_FALSE(resolve_note_image("pic.png", note() / "missing-folder").has_value());
}

// The address is decoded to a file name and the result is a URL again, so the checks go through
// toLocalFile(): "c%25d.png" must end as the name "c%d.png", decoded exactly once.
TEST_F(NoteFolder, TheQmlHelperGivesAFileUrlOrNothing) {
  const views::editor::rendered::NoteImages images;
  const QString folder = QString::fromStdString(note().string());
  const QUrl url(images.localUrl(QStringLiteral("sub%20dir/b.png"), folder));
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_EQ(url.toLocalFile().toStdString(), (note() / "sub dir" / "b.png").string());
  EXPECT_EQ(QUrl(images.localUrl(QStringLiteral("images/c%25d.png"), folder)).toLocalFile().toStdString(),
            (note() / "images" / "c%d.png").string());
  EXPECT_TRUE(images.localUrl(QStringLiteral("link.png"), folder).isEmpty());
  EXPECT_TRUE(images.localUrl(QStringLiteral("https://example.com/pic.png"), folder).isEmpty());
  EXPECT_TRUE(images.localUrl(QStringLiteral("pic.png"), QString()).isEmpty());
}

// Reading an image line's and a rule's details off a parse.
QVariantMap media_details_of(const std::u16string& text) {
  const markdown::ParsedMarkdownDocument document = markdown::parse_document(text);
  EXPECT_EQ(document.blocks.size(), 1U);
  // EXPECT_EQ records a failure but carries on, and front() on an empty list is undefined.
  if (document.blocks.empty()) return {};
  return views::editor::rendered::media_row_details(document.blocks.front(), document);
}

TEST(RenderedMediaDetails, ImagesGiveTheirAddressTextsAndTitleAndRulesTheirMarker) {
  const QVariantMap titled = media_details_of(u"![A cat](cat%20one.png \"Logo\")");
  EXPECT_EQ(titled.value("url").toString(), "cat%20one.png");
  EXPECT_EQ(titled.value("alt").toString(), "A cat");
  EXPECT_TRUE(titled.value("hasTitle").toBool());
  EXPECT_EQ(titled.value("title").toString(), "Logo");

  // An empty title and a missing one both read as "" from the map; only hasTitle tells them apart.
  const QVariantMap empty_title = media_details_of(u"![](pic.png \"\")");
  EXPECT_EQ(empty_title.value("alt").toString(), "");
  EXPECT_TRUE(empty_title.value("hasTitle").toBool());
  EXPECT_EQ(empty_title.value("title").toString(), "");

  const QVariantMap untitled = media_details_of(u"![x](https://example.com/a.png)");
  EXPECT_EQ(untitled.value("url").toString(), "https://example.com/a.png");
  EXPECT_FALSE(untitled.value("hasTitle").toBool());

  // The marker is a single character, however many times the line repeats it and whatever spaces
  // lie between.
  EXPECT_EQ(media_details_of(u"* * *").value("marker").toString(), "*");
  EXPECT_EQ(media_details_of(u"___").value("marker").toString(), "_");
  // Other kinds are not this file's.
  EXPECT_TRUE(media_details_of(u"Just text").isEmpty());
}

// A listener on the loopback that counts who connects to it.
struct CountingListener {
  CountingListener() {
    // Port 0 lets the system pick a free one, so url() is meaningful only after this call.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // Drains whatever is waiting. The count moves only while an event loop runs, which in these
      // tests happens inside QSignalSpy::wait().
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++connections;
        socket->close();
      }
    });
  }
  [[nodiscard]] QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
  }

  QTcpServer server;
  int connections = 0;
};

// The address is pasted into QML source, so it must not contain quotes or backslashes. With the
// cache off, an earlier load of the same address cannot answer for this one. The caller owns the
// image and must destroy it before the engine, as the declaration order in the tests does.
std::unique_ptr<QObject> remote_image(QQmlEngine& engine, const QString& url) {
  QQmlComponent component(&engine);
  component.setData(
      QStringLiteral("import QtQuick\nImage { asynchronous: true; cache: false; source: \"%1\" }").arg(url).toUtf8(),
      QUrl());
  std::unique_ptr<QObject> image(component.create());
  EXPECT_TRUE(image) << component.errorString().toStdString();
  return image;
}

int image_status(const QObject& image) { return image.property("status").toInt(); }

// The SIGNAL() text of the image's status notification.
QByteArray image_status_signal(const QObject& image) {
  const QMetaObject* meta = image.metaObject();
  // QSignalSpy's string form expects what SIGNAL() produces, a "2" followed by the signature.
  // Looking the signal up through the property avoids naming the Image's C++ class.
  return QByteArray("2") + meta->property(meta->indexOfProperty("status")).notifySignal().methodSignature();
}
constexpr int image_error_status = 3;  // Image.Error

TEST(RefusingNetwork, AnEngineWithoutItFetchesARemoteImage) {
  // The listener sees a plain engine's request: the test below can see one.
  CountingListener listener;
  QQmlEngine engine;
  QSignalSpy connected(&listener.server, &QTcpServer::newConnection);
  const std::unique_ptr<QObject> image = remote_image(engine, listener.url(QStringLiteral("/a.png")));
  ASSERT_TRUE(image);
  // The listener's own handler was connected before this spy, so the count is already raised when
  // the wait ends.
  ASSERT_TRUE(connected.wait(30000));
  EXPECT_GE(listener.connections, 1);
}

TEST(RefusingNetwork, ARemoteImageFailsWithoutAConnection) {
  CountingListener listener;
  QQmlEngine engine;
  // Done before anything uses the engine's network manager, which the engine creates once and then
  // keeps.
  views::editor::rendered::install_refusing_network(engine);
  const std::unique_ptr<QObject> image = remote_image(engine, listener.url(QStringLiteral("/a.png")));
  ASSERT_TRUE(image);
  // The status is read before each wait, so an error that has already happened needs no signal,
  // and an intermediate change such as loading just goes round again.
  QSignalSpy status(image.get(), image_status_signal(*image).constData());
  while (image_status(*image) != image_error_status) ASSERT_TRUE(status.wait(30000));
  EXPECT_EQ(listener.connections, 0);
  // Covers a connection that was accepted but not yet taken by the handler.
  EXPECT_FALSE(listener.server.hasPendingConnections());
}

TEST(RefusingNetwork, EveryRequestOfTheEngineIsAnsweredWithAnError) {
  CountingListener listener;
  QQmlEngine engine;
  views::editor::rendered::install_refusing_network(engine);
  QNetworkAccessManager* manager = engine.networkAccessManager();
  ASSERT_NE(manager, nullptr);
  // The caller owns the reply; declared after the engine, it is destroyed first.
  std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(listener.url(QStringLiteral("/page"))))));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->isFinished());
  EXPECT_EQ(reply->error(), QNetworkReply::ContentAccessDenied);
  // The reply is already finished when get() returns, yet its signal must arrive later from the
  // event loop, or code connecting after get() would never hear it.
  QSignalSpy finished(reply.get(), &QNetworkReply::finished);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(reply->readAll().isEmpty());
  EXPECT_EQ(listener.connections, 0);
}

TEST(RefusingNetwork, ItCapsWhatADecodedImageMayTake) {
  QQmlEngine engine;
  views::editor::rendered::install_refusing_network(engine);
  // The limit is static in QImageReader, so it holds for the whole process and outlasts this
  // engine.
  EXPECT_EQ(QImageReader::allocationLimit(), views::editor::rendered::note_image_allocation_limit_mb);

  // A picture that would take about 70 MB decoded is refused; one of 4 MB
  // is read.
  TempDir folder;
  // At 4 bytes a pixel, side 4200 takes 70,560,000 bytes and side 1000 takes 4,000,000. The single
  // colour keeps the files small, so it is the decoded size that decides.
  const auto saved = [&](int side, const char* name) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString path = QString::fromStdString((folder / name).string());
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  };
  const QString huge = saved(4200, "huge.png");
  const QString fine = saved(1000, "fine.png");
  EXPECT_TRUE(QImageReader(huge).read().isNull());
  // A failed read gives a null image of width 0, so the width also proves success.
  EXPECT_EQ(QImageReader(fine).read().width(), 1000);
}

}  // namespace mw::test::rendered_note_images_tests
