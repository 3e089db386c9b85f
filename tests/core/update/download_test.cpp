/*
 * Follows an update from an offered release to the replaced executable, with a recording HTTP
 * client for the network and a temporary directory for the file system. download_update looks at
 * the version, the platform and the link before it sends a request, and at the checksum and the
 * signature before it stores the bytes. install_update_over proves the stored file again and
 * leaves the executable as it was when a proof fails. A test queues a reply on the client, runs
 * the updater, then inspects the error, the requests and the files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/update/updater.hpp"
#include "core/update/verify.hpp"
#include "tests/support/files.hpp"
#include "tests/support/recording_http_client.hpp"
#include "tests/support/release_signing.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::update {
namespace {

namespace fs = std::filesystem;
using Http = test::RecordingHttpClient;

// The key is read from its PEM file on the first call and reused afterwards. MW_UPDATE_FIXTURES
// has to be a string literal, since it is joined to the file name by literal concatenation.
const test::SigningKey& publisher() {
  static const test::SigningKey key = test::SigningKey::from_pem_file(MW_UPDATE_FIXTURES "/signing_key.pem");
  return key;
}

// A build's bytes: not text, with a NUL among them.
const std::string kBuild = std::string(
                               "\x7f"
                               "ELF\x02\x01\x01",
                               7) +
                           std::string(1, '\0') + "new build \xff\xfe";

// Checksum and signature both fit the bytes given, so a test can spoil one field and know that the
// error comes from that field alone.
AppRelease signed_release(std::string_view bytes = kBuild) {
  return AppRelease{.id = "rel-2",
                    .version = "2.0.0",
                    .platform = AppPlatform::Linux,
                    .download_url = "https://downloads.example/marblewick-2.0.0",
                    .checksum_sha256 = test::build_checksum(bytes),
                    .signature_ed25519 = publisher().sign_hex(bytes)};
}

std::string upper(std::string text) {
  // std::toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using test::mode_of;

// Each test gets its own temporary directory, and the cache folder below it does not exist until a
// download creates it.
class Download : public ::testing::Test {
 protected:
  Updater make_updater(std::string public_key = publisher().public_key_hex()) {
    UpdaterConfig config;
    config.server_url = "https://updates.example";
    config.cache_dir = dir_ / "cache" / "marblewick" / "updates";
    config.anon_key = "anon-key";
    config.public_key = std::move(public_key);
    auto http = std::make_unique<Http>();
    // The pointer has to be taken before the unique_ptr is moved into the updater. It is good only
    // while the returned updater lives, and a second call to make_updater points it at the newer
    // client.
    http_ = http.get();
    return Updater(std::move(config), std::move(http));
  }

  fs::path cache() const { return dir_ / "cache" / "marblewick" / "updates"; }
  std::vector<std::string> cached_files() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code argument a folder that cannot be opened gives an end iterator instead of
    // an exception, so a cache that was never created counts as empty.
    for (const auto& entry : fs::directory_iterator(cache(), error)) names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempDir dir_;
  Http* http_ = nullptr;
};

TEST_F(Download, AVerifiedBuildIsStoredOwnerOnlyAndFetchedWithoutTheKey) {
  Updater updater = make_updater();
  http_->answer({.body = kBuild, .content_type = "application/octet-stream"});
  auto stored = updater.download_update(signed_release());
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(stored->path, cache() / "marblewick-2.0.0-linux.bin");
  EXPECT_EQ(test::read_file(stored->path), kBuild);
  EXPECT_EQ(mode_of(cache()), 0700u);
  // The parents that the download has to create are closed to others as well, not just the last
  // folder.
  EXPECT_EQ(mode_of(dir_ / "cache"), 0700u);

  const auto sent = http_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].url, "https://downloads.example/marblewick-2.0.0");
  // The link came in a server's reply, so the request has to be marked as going to a received
  // address. The key belongs to the update server and must not travel to the download host, which
  // is why neither header may appear.
  EXPECT_EQ(sent[0].url_source, security::UrlSource::Received);
  EXPECT_EQ(sent[0].header_count("apikey"), 0u);
  EXPECT_EQ(sent[0].header_count("Authorization"), 0u);
  // 256 shifted left by 20 is 268435456 bytes, or 256 MiB, the largest body a build may have.
  EXPECT_EQ(sent[0].limits.max_body_bytes, std::size_t{256} << 20);
  EXPECT_FALSE(sent[0].limits.read_failed_body);

  // A later attempt replaces the file of the same name.
  test::write_file(stored->path, "changed");
  // This reply names no content type and is still accepted: the proofs decide, not the header.
  http_->answer({.body = kBuild});
  ASSERT_TRUE(updater.download_update(signed_release()));
  EXPECT_EQ(test::read_file(stored->path), kBuild);
}

TEST_F(Download, TheDownloadFolderIsClosedToOthersAndALinkIsRefused) {
  Updater updater = make_updater();
  fs::create_directories(cache());
  // Opening the folder to everyone first makes the 0700 below meaningful: the download has to
  // tighten a folder that already exists, not only create new ones correctly.
  fs::permissions(cache(), static_cast<fs::perms>(0777));
  http_->answer({.body = kBuild, .content_type = "application/octet-stream"});
  ASSERT_TRUE(updater.download_update(signed_release()));
  EXPECT_EQ(mode_of(cache()), 0700u);

  // A folder put there as a link to somewhere else gets nothing.
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  // The real folder has to go first, because the link takes over its name.
  fs::remove_all(cache());
  fs::create_directory_symlink(elsewhere, cache());
  http_->answer({.body = kBuild, .content_type = "application/octet-stream"});
  auto stored = updater.download_update(signed_release());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().display(),
            "update installation failed: Failed to create download dir: " + cache().string() + " is not a folder");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // The one request is from the first download; the second reply is still queued.
  EXPECT_EQ(http_->sent().size(), 1u) << "nothing is fetched for a folder it cannot use";
}

TEST_F(Download, EveryBuildThatFailsAProofStoresNothing) {
  const test::SigningKey stranger = test::SigningKey::generate();
  const std::string signature = publisher().sign_hex(kBuild);
  std::string changed = kBuild;
  // Index 3 is the F after the byte 0x7f, E and L. The length stays the same, so only the digest
  // shows the change.
  changed[3] = 'f';
  // Each row spoils one input, and the message tells which check answered. The checksum comes
  // first: with a changed byte the signature would fail too, but the mismatch is what gets
  // reported. It is compared as text, so upper-case digits do not match. A signature of 126 digits
  // decodes to 63 bytes and one of 130 to 65, both the wrong length, while 127 digits fail earlier
  // because they do not pair up into bytes.
  const struct {
    std::string name;
    std::string served;
    std::string checksum;
    std::string signature;
    std::string public_key;
    std::string error;
  } cases[] = {
      {"one changed byte", changed, test::build_checksum(kBuild), signature, publisher().public_key_hex(),
       "checksum mismatch: expected " + test::build_checksum(kBuild) + ", got " + test::build_checksum(changed)},
      {"an upper-case checksum", kBuild, upper(test::build_checksum(kBuild)), signature, publisher().public_key_hex(),
       "checksum mismatch: expected " + upper(test::build_checksum(kBuild)) + ", got " + test::build_checksum(kBuild)},
      {"another key's signature", kBuild, test::build_checksum(kBuild), stranger.sign_hex(kBuild),
       publisher().public_key_hex(), "invalid signature: Signature verification failed"},
      {"126 digits", kBuild, test::build_checksum(kBuild), signature.substr(0, 126), publisher().public_key_hex(),
       "invalid signature: Signature must be 64 bytes"},
      {"130 digits", kBuild, test::build_checksum(kBuild), signature + "00", publisher().public_key_hex(),
       "invalid signature: Signature must be 64 bytes"},
      {"127 digits", kBuild, test::build_checksum(kBuild), signature.substr(0, 127), publisher().public_key_hex(),
       "invalid signature: Invalid signature format: odd number of digits (127)"},
      {"a digit that is not hexadecimal", kBuild, test::build_checksum(kBuild), "g" + signature.substr(1),
       publisher().public_key_hex(),
       "invalid signature: Invalid signature format: invalid character 'g' at position 0"},
      {"an empty signature", kBuild, test::build_checksum(kBuild), "", publisher().public_key_hex(),
       "invalid signature: Signature must be 64 bytes"},
      {"a damaged built-in key", kBuild, test::build_checksum(kBuild), signature,
       "x" + publisher().public_key_hex().substr(1),
       "invalid signature: Invalid public key format: invalid character 'x' at position 0"},
      {"a short built-in key", kBuild, test::build_checksum(kBuild), signature, publisher().public_key_hex().substr(2),
       "invalid signature: Public key must be 32 bytes"},
      {"no built-in key", kBuild, test::build_checksum(kBuild), signature, "",
       "invalid signature: Public key must be 32 bytes"},
      {"another key built in", kBuild, test::build_checksum(kBuild), signature, stranger.public_key_hex(),
       "invalid signature: Signature verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new updater for each row also means a new client, so no reply or request carries over. The
    // cache folder is shared by the rows.
    Updater updater = make_updater(c.public_key);
    http_->answer({.body = c.served});
    AppRelease release = signed_release();
    release.checksum_sha256 = c.checksum;
    release.signature_ed25519 = c.signature;
    auto stored = updater.download_update(release);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), c.error);
    EXPECT_TRUE(cached_files().empty());
  }
}

TEST_F(Download, AnUpperCaseSignatureVerifies) {
  Updater updater = make_updater();
  http_->answer({.body = kBuild});
  AppRelease release = signed_release();
  // The signature is decoded from hexadecimal before use, so the case of its digits does not
  // matter, unlike that of the checksum.
  release.signature_ed25519 = upper(release.signature_ed25519);
  auto stored = updater.download_update(release);
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(test::read_file(stored->path), kBuild);
}

TEST(Verify, ABuiltInKeyThatIsNoPointIsRefused) {
  // A key is y as 32 little-endian bytes, with the sign of x in the top bit of the last byte. So
  // "02" and 62 zeros is y = 2; ed, thirty bytes of ff and 7f is 2^255 - 19, the field's prime;
  // and a last byte of 80 sets only the sign.
  const struct {
    std::string key;
    std::string error;
  } cases[] = {
      // y = 2 has no x on the curve.
      {"02" + std::string(62, '0'), "invalid signature: Invalid public key: not a point of the curve"},
      // y = p, one past the field.
      {"ed" + std::string(60, 'f') + "7f", "invalid signature: Invalid public key: y coordinate out of range"},
      // y = 1 gives x = 0, which has no negative.
      {"01" + std::string(60, '0') + "80", "invalid signature: Invalid public key: x is zero but its sign bit is set"},
  };
  const std::string signature = publisher().sign_hex(kBuild);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto checked = verify_signature(kBuild, signature, c.key);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().display(), c.error);
  }
  // Real keys are points; y = 1 with a positive x is the neutral point.
  for (int i = 0; i < 20; ++i) {
    const test::SigningKey key = test::SigningKey::generate();
    EXPECT_TRUE(verify_signature(kBuild, key.sign_hex(kBuild), key.public_key_hex())) << key.public_key_hex();
  }
  // This key does name a point, so it passes the three checks above and it is the signature that
  // fails.
  EXPECT_EQ(verify_signature(kBuild, signature, "01" + std::string(62, '0')).error().display(),
            "invalid signature: Signature verification failed");
}

TEST_F(Download, OnlyAnHttpsLinkToTheOutsideIsFetched) {
  // The scheme is matched exactly, so upper-case HTTPS is refused like plain http. The last three
  // rows have the right scheme and fail on the host: a loopback address, a loopback name with a
  // port, and an address from a private range.
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {"http://downloads.example/b", "download failed: download_url must use HTTPS"},
      {"HTTPS://downloads.example/b", "download failed: download_url must use HTTPS"},
      {"", "download failed: download_url must use HTTPS"},
      {"file:///usr/bin/marblewick", "download failed: download_url must use HTTPS"},
      {"https://127.0.0.1/b", "download failed: download_url refused: URL targets internal network"},
      {"https://localhost:8443/b", "download failed: download_url refused: URL targets internal network"},
      {"https://10.1.2.3/b", "download failed: download_url refused: URL targets internal network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Updater updater = make_updater();
    AppRelease release = signed_release();
    release.download_url = c.url;
    auto stored = updater.download_update(release);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), c.error);
    EXPECT_TRUE(http_->sent().empty());
    // The refusal comes before any folder is made, so even the top of the cache path is absent.
    EXPECT_FALSE(fs::exists(dir_ / "cache"));
  }
}

TEST_F(Download, AVersionThatIsNoVersionNamesNoFile) {
  Updater updater = make_updater();
  AppRelease release = signed_release();
  // The version becomes part of the stored file's name, as in marblewick-2.0.0-linux.bin, so one
  // with slashes and dots could lead out of the cache folder. It has to parse as a version before
  // a path is built from it.
  release.version = "../../../outside";
  auto stored = updater.download_update(release);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().display().starts_with("invalid version: Invalid release version: "));
  EXPECT_TRUE(http_->sent().empty());
  EXPECT_FALSE(fs::exists(dir_ / "cache"));
}

TEST_F(Download, ABuildForAnotherPlatformIsNeitherFetchedNorStored) {
  Updater updater = make_updater();
  AppRelease release = signed_release();
  // The release is compared with the platform of the configuration, which make_updater leaves at
  // its default.
  release.platform = AppPlatform::Macos;
  auto stored = updater.download_update(release);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().display(), "download failed: release is for macos, not linux");
  EXPECT_TRUE(http_->sent().empty());
  EXPECT_FALSE(fs::exists(dir_ / "cache"));
}

TEST_F(Download, FailedReplies) {
  // An error that carries a status was cut off after the reply had begun and is reported as a
  // failed read; one without a status never got a reply and is reported as a failed request.
  const struct {
    std::string name;
    Result<net::HttpResponse> reply;
    std::string error;
  } cases[] = {
      {"not found", net::HttpResponse{.status = 404}, "download failed: Download failed with status: 404 Not Found"},
      {"no connection", std::unexpected(Error::network(HttpError{.code = 7, .message = "Failed to connect"})),
       "download failed: Download request failed: Failed to connect"},
      {"a body cut short",
       std::unexpected(Error::network(HttpError{.code = 18, .status = 200, .message = "transfer closed"})),
       "download failed: Failed to read response: transfer closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Updater updater = make_updater();
    if (c.reply) {
      // Only the status is passed on, so a body or header added to a row would not reach the
      // client.
      http_->answer({.status = c.reply->status});
    } else {
      // get_if gives null for a source of another kind, and the star would then be undefined, so a
      // failing row has to be built from an HttpError.
      http_->fail(Error::network(*std::get_if<HttpError>(c.reply.error().source())));
    }
    auto stored = updater.download_update(signed_release());
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().display(), c.error);
    EXPECT_TRUE(cached_files().empty());
  }
}

class Install : public Download {
 protected:
  void SetUp() override {
    test::write_file(executable_, "old build");
    // 0751 is not a mode a new file usually gets, so finding it after an install shows that it was
    // carried over from the old executable.
    fs::permissions(executable_, static_cast<fs::perms>(0751));
  }
  // ASSERT macros return without a value and cannot be used in a function that returns one. A
  // failed download is therefore recorded by EXPECT, and the test goes on with an empty
  // StoredBuild.
  StoredBuild download(Updater& updater) {
    http_->answer({.body = kBuild});
    auto stored = updater.download_update(signed_release());
    EXPECT_TRUE(stored) << stored.error().display();
    return stored ? *stored : StoredBuild{};
  }

  fs::path executable_ = dir_ / "bin" / "marblewick";

 private:
  // The initialiser is here for its effect: the folder exists once the fixture is constructed, and
  // SetUp, which runs later, can write into it. The base class is constructed first, so dir_ is
  // ready by then.
  bool made_ = fs::create_directories(dir_ / "bin");
};

TEST_F(Install, TheBuildReplacesTheExecutableKeepingItsMode) {
  Updater updater = make_updater();
  const StoredBuild stored = download(updater);
  ASSERT_TRUE(updater.install_update_over(stored, executable_));
  EXPECT_EQ(test::read_file(executable_), kBuild);
  EXPECT_EQ(mode_of(executable_), 0751u);
  // A successful install uses up the stored build; the test with a link shows that a refused one
  // keeps it.
  EXPECT_FALSE(fs::exists(stored.path));
  // Nothing else is left beside the executable.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "bin"), fs::directory_iterator()), 1);
}

TEST_F(Install, AStoredBuildChangedSinceTheDownloadIsRefused) {
  Updater updater = make_updater();
  const StoredBuild stored = download(updater);
  std::string swapped = kBuild;
  // Only the last byte changes, so the size still fits and the contents have to be read again to
  // notice.
  swapped.back() = 'X';
  test::write_file(stored.path, swapped);
  auto installed = updater.install_update_over(stored, executable_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().display(),
            "checksum mismatch: expected " + test::build_checksum(kBuild) + ", got " + test::build_checksum(swapped));
  EXPECT_EQ(test::read_file(executable_), "old build");
  EXPECT_EQ(mode_of(executable_), 0751u);
}

TEST_F(Install, ABuildWhoseSignatureNoLongerHoldsIsRefused) {
  Updater updater = make_updater();
  StoredBuild stored = download(updater);
  // The file itself is untouched and its checksum still holds, so the refusal has to come from the
  // signature kept in the StoredBuild.
  stored.signature_ed25519 = test::SigningKey::generate().sign_hex(kBuild);
  auto installed = updater.install_update_over(stored, executable_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().display(), "invalid signature: Signature verification failed");
  EXPECT_EQ(test::read_file(executable_), "old build");
}

TEST_F(Install, AnExecutablePathThatIsALinkIsRefusedAndTheBuildStays) {
  Updater updater = make_updater();
  const StoredBuild stored = download(updater);
  const fs::path link = dir_ / "bin" / "link";
  // The link leads to the very executable that would be accepted under its own name, so being a
  // link is the only reason for the refusal.
  fs::create_symlink(executable_, link);
  auto installed = updater.install_update_over(stored, link);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().display().starts_with(
      "update installation failed: Failed to install update: security: path is a symbolic link: "))
      << installed.error().display();
  EXPECT_EQ(test::read_file(executable_), "old build");
  EXPECT_EQ(test::read_file(stored.path), kBuild);
}

TEST_F(Install, AMissingStoredBuildIsAnInstallError) {
  Updater updater = make_updater();
  // Checksum and signature are left empty here; the read fails before either is looked at.
  auto installed = updater.install_update_over({.path = dir_ / "none.bin"}, executable_);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().display().starts_with("update installation failed: Failed to read update file: "));
  EXPECT_EQ(test::read_file(executable_), "old build");
}

}  // namespace
}  // namespace mw::update
