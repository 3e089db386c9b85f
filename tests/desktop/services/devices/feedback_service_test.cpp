// Bug reports from the desktop application: the machine's description
// read from fixture system files beneath a temporary root, the report
// shown before it is sent and arriving as shown at the emulator's
// "send-bug-report", and each of the function's answers.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/feedback_service.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/cloud/functions_bug_report.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using models::MarblewickError;

// The comment line and the neighbouring keys check that PRETTY_NAME alone is picked: NAME holds a
// shorter form of the same name, and the expected value comes without its quotes.
constexpr const char* debian_os_release =
    "# written by the distribution\n"
    "NAME=\"Debian GNU/Linux\"\n"
    "VERSION_ID=\"12\"\n"
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
    "ID=debian\n";

// Reads the machine's description from files beneath `root_` instead of from the host, so the
// expected texts can be written out in full, and sends to the base fixture's emulator.
class FeedbackServiceTest : public test_support::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The sign-in is stored before start(), so that it is already there when the client comes up.
    store_a_sign_in();
    start();
  }

  // Writes `text` at `relative` beneath the fixture root.
  void place(const std::filesystem::path& relative, const std::string& text) const {
    // `relative` must not begin with a slash: joining an absolute path replaces the left side, and
    // the file would land outside the fixture root.
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before anything reads it. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
  }

  // Kernel release and versions are fixed here so that no expected text depends on the host.
  // Passing std::nullopt as the build makes the report say "Unknown" in its place.
  DeviceInfoSources sources(std::optional<std::string> build = "42") const {
    return DeviceInfoSources{.root = root_.path(),
                             .kernel_release = "6.1.0-18-amd64",
                             .app_version = "0.1.3",
                             .build_version = std::move(build)};
  }

  test::TempDir root_;
};

TEST_F(FeedbackServiceTest, TheReportShownIsTheReportThatArrives) {
  place("etc/os-release", debian_os_release);
  // The trailing newline must not reach the report, where the device line is followed directly by
  // the app version.
  place("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n");
  FeedbackService feedback(*manager_, sources());
  const std::string device_info = feedback.collect_device_info();
  EXPECT_EQ(device_info,
            "Platform: Linux\n"
            "OS: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64\n"
            "Device: ThinkPad X1 Carbon Gen 11\n"
            "App Version: 0.1.3 (42)");

  const std::vector<daemon::ErrorLogEntry> errors{{.timestamp = "2026-01-02T03:04:05Z",
                                                   .error_type = "SyncError",
                                                   .message = "push failed",
                                                   .context = "note n1"}};
  // Preparing is static and sends nothing; it settles the text that is shown and later sent. The
  // errors get no key of their own: they follow the device information in deviceInfo after a blank
  // line, numbered from [1]. The body is compared as text, so the order of its keys counts too.
  const PreparedBugReport report = FeedbackService::prepare_bug_report(
      std::string(test_support::email), "Crash on open", "It crashes.\nEvery time.", device_info, errors);
  // What the person reads before sending: their address, the machine and
  // the log's recent errors, in the body as it will go.
  EXPECT_EQ(report.body(),
            R"({"email":"ada@example.com","subject":"Crash on open","description":"It crashes.\nEvery time.",)"
            R"("deviceInfo":"Platform: Linux\nOS: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64\n)"
            R"(Device: ThinkPad X1 Carbon Gen 11\nApp Version: 0.1.3 (42)\n\n--- Recent Errors ---\n\n)"
            R"([1] SyncError - 2026-01-02T03:04:05Z\n    Message: push failed\n    Context: note n1\n"})");
  EXPECT_EQ(report.request().email, test_support::email);

  // Drops whatever was sent while the fixture started, so that exactly one request can be expected
  // below.
  emulator_.journal().clear();
  // waitFor runs an event loop until the coroutine has finished, which lets a plain test function
  // wait for the answer.
  const auto sent = QCoro::waitFor(feedback.send_bug_report(report));
  ASSERT_TRUE(sent) << sent.error().full_description;
  const auto requests = emulator_.journal().requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/functions/v1/send-bug-report");
  EXPECT_EQ(requests[0].body, report.body()) << "byte for byte";
  const auto reports = emulator_.bug_reports();
  ASSERT_EQ(reports.size(), 1U);
  // Looks at the same report from the receiving side, this time as parsed JSON.
  EXPECT_EQ(reports[0], nlohmann::json::parse(report.body()));
}

TEST_F(FeedbackServiceTest, EachValueThatCannotBeReadIsUnknown) {
  // The defaults stand for the usual machine, so a case names only what differs from it; `os` and
  // `device` are the expected texts.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    // The os-release file made a link to the one in /usr/lib, as
    // distributions ship it.
    bool linked = false;
    std::optional<std::string> build = "42";
    std::string os;
    std::string device;
    std::string app_version = "0.1.3 (42)";
  };
  // The release is injected, so it follows the system's name in every case, even when that name is
  // "Unknown".
  const std::string kernel = ", kernel 6.1.0-18-amd64";
  const std::vector<Case> cases{
      {.name = "no files at all", .os = "Unknown" + kernel, .device = "Unknown"},
      {.name = "only the vendor's os-release",
       .files = {{"usr/lib/os-release", debian_os_release}},
       .os = "Debian GNU/Linux 12 (bookworm)" + kernel,
       .device = "Unknown"},
      {.name = "the system's os-release is a link into the vendor's",
       .files = {{"usr/lib/os-release", debian_os_release}},
       .linked = true,
       .os = "Debian GNU/Linux 12 (bookworm)" + kernel,
       .device = "Unknown"},
      {.name = "the system's os-release wins over the vendor's",
       .files = {{"etc/os-release", "PRETTY_NAME='Fedora Linux 39'\n"}, {"usr/lib/os-release", debian_os_release}},
       .os = "Fedora Linux 39" + kernel,
       .device = "Unknown"},
      {.name = "an os-release without a pretty name",
       .files = {{"etc/os-release", "NAME=Arch\nID=arch\n"}, {"usr/lib/os-release", debian_os_release}},
       .os = "Unknown" + kernel,
       .device = "Unknown"},
      {.name = "escapes, a bare value and the last assignment",
       .files = {{"etc/os-release", "PRETTY_NAME=first\r\n  PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$5\" \n"},
                 {"sys/class/dmi/id/product_name", "  \n"}},
       .os = R"(Say "hi" \ $5)" + kernel,
       .device = "Unknown"},
      {.name = "no build",
       .files = {{"sys/class/dmi/id/product_name", "Precision 5570\n"}},
       .build = std::nullopt,
       .os = "Unknown" + kernel,
       .device = "Precision 5570",
       .app_version = "0.1.3 (Unknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case must go, or a leftover vendor os-release would turn an expected
    // "Unknown" into Debian. This removes the root itself, so it is made anew.
    std::filesystem::remove_all(root_.path());
    std::filesystem::create_directories(root_.path());
    for (const auto& [relative, text] : c.files) place(relative, text);
    if (c.linked) {
      // No file was placed in etc in this case, so the directory has to be made before the link.
      std::filesystem::create_directories(root_ / "etc");
      // A relative target is resolved from the link's own directory, which keeps it beneath the
      // fixture root. An absolute /usr/lib path would read the host's file.
      std::filesystem::create_symlink("../usr/lib/os-release", root_ / "etc" / "os-release");
    }
    const FeedbackService feedback(*manager_, sources(c.build));
    EXPECT_EQ(feedback.collect_device_info(),
              "Platform: Linux\nOS: " + c.os + "\nDevice: " + c.device + "\nApp Version: " + c.app_version);
  }
}

TEST_F(FeedbackServiceTest, WithoutAnInjectedReleaseTheRunningKernelsIsTold) {
  struct utsname system {};
  ASSERT_EQ(::uname(&system), 0);
  DeviceInfoSources given = sources();
  // An empty release makes the service ask the running kernel, the same source as the uname call
  // above.
  given.kernel_release.reset();
  const FeedbackService feedback(*manager_, given);
  // The line breaks on both sides pin the whole line, so nothing may follow the release. The name
  // is "Unknown" because the fixture root is empty.
  EXPECT_NE(feedback.collect_device_info().find(std::string("\nOS: Unknown, kernel ") + system.release + "\n"),
            std::string::npos)
      << feedback.collect_device_info();
}

TEST_F(FeedbackServiceTest, WithoutDeviceInformationTheBodyHasThreeKeys) {
  FeedbackService feedback(*manager_, sources());
  // With neither device information nor errors the key is left out altogether, not sent as null.
  const PreparedBugReport bare =
      FeedbackService::prepare_bug_report(std::string(test_support::email), "Question", "How do I sync?", std::nullopt);
  EXPECT_EQ(bare.body(), R"({"email":"ada@example.com","subject":"Question","description":"How do I sync?"})");
  ASSERT_TRUE(QCoro::waitFor(feedback.send_bug_report(bare)));
  const auto reports = emulator_.bug_reports();
  ASSERT_EQ(reports.size(), 1U);
  // The size of a JSON object is its number of keys.
  EXPECT_EQ(reports[0].size(), 3U);
  EXPECT_FALSE(reports[0].contains("deviceInfo"));

  // The log's errors still go along, under their heading.
  const std::vector<daemon::ErrorLogEntry> errors{
      {.timestamp = "2026-01-02T03:05:00Z", .error_type = "IoError", .message = "disk full"}};
  const PreparedBugReport with_errors = FeedbackService::prepare_bug_report(
      std::string(test_support::email), "Question", "How do I sync?", std::nullopt, errors);
  // With no device information before it, the heading starts the text without a blank line, and an
  // entry that has no context gets no Context line.
  EXPECT_EQ(with_errors.request().device_info,
            "--- Recent Errors ---\n\n[1] IoError - 2026-01-02T03:05:00Z\n    Message: disk full\n");
}

TEST_F(FeedbackServiceTest, TheFunctionsAnswers) {
  // `body` without a value means an answer with no body, which is not the same as an empty object.
  // `delivered` is whether sending must count as a success.
  struct Case {
    const char* name;
    int status;
    std::optional<nlohmann::ordered_json> body;
    bool delivered;
    // The error the person is shown; none: any failure.
    std::optional<MarblewickError> error;
  };
  const nlohmann::ordered_json empty_object = nlohmann::ordered_json::object();
  // With status 200 an answer object counts as delivered unless it carries an error, whatever
  // `success` says: false without a reason passes, true with "Mailbox full" fails. No body at all
  // is a failure even then. A 429 has its own fixed text in place of the server's words, while 400
  // and 500 pass those on, the first as validation and the second as network.
  const Case cases[] = {
      {"an empty answer object", 200, empty_object, true, std::nullopt},
      {"success false without a reason", 200, test::cloud::bug_report_reply(false), true, std::nullopt},
      {"an error even with success", 200, test::cloud::bug_report_reply(true, "Mailbox full"), false,
       MarblewickError{Kind::network, "Mailbox full"}},
      {"too many reports", 429, test::cloud::bug_report_reply(false, "slow down"), false,
       MarblewickError{Kind::network, "Too many reports. Please try again later."}},
      {"too many reports, no body", 429, std::nullopt, false,
       MarblewickError{Kind::network, "Too many reports. Please try again later."}},
      {"a server failure as the server words it", 500, test::cloud::bug_report_reply(false, "SMTP down"), false,
       MarblewickError{Kind::network, "SMTP down"}},
      {"a refused request", 400, test::cloud::bug_report_reply(false, "Subject and description are required"), false,
       MarblewickError{Kind::validation, "Subject and description are required"}},
      {"an accepted request without a body", 200, std::nullopt, false, std::nullopt},
  };
  FeedbackService feedback(*manager_, sources());
  const PreparedBugReport report =
      FeedbackService::prepare_bug_report(std::string(test_support::email), "Crash", "It crashes", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the function's answer for this case; the service and the prepared report stay the
    // same throughout.
    emulator_.set_function("send-bug-report", test::cloud::bug_report_answering(c.status, c.body));
    const auto sent = QCoro::waitFor(feedback.send_bug_report(report));
    // Has to be fatal: the comparison below reads sent.error(), which exists only after a failure.
    // The cases that name an error are all ones not delivered.
    ASSERT_EQ(sent.has_value(), c.delivered) << (sent ? "" : sent.error().full_description);
    if (c.error) {
      EXPECT_EQ(sent.error().to_error(), *c.error);
    }
  }
  // Each was one request, none repeated.
  EXPECT_EQ(emulator_.bug_reports().size(), std::size(cases));
}

TEST_F(FeedbackServiceTest, WithoutAClientNothingIsSent) {
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  FeedbackService feedback(unconfigured, sources());
  // Cleared first, so that the journal can be expected to be empty and not merely unchanged.
  emulator_.journal().clear();
  const auto sent = QCoro::waitFor(feedback.send_bug_report(
      FeedbackService::prepare_bug_report(std::string(test_support::email), "Crash", "It crashes", std::nullopt)));
  ASSERT_FALSE(sent);
  // Preparing the report worked without a client; only sending needs one, and it fails before a
  // request is made.
  EXPECT_EQ(sent.error().to_error().kind, Kind::notInitialized);
  EXPECT_TRUE(emulator_.journal().requests().empty());
  EXPECT_TRUE(emulator_.bug_reports().empty());
}

}  // namespace
}  // namespace mw::services
