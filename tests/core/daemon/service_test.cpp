// Which executable the daemon service runs, and the unit file that runs it.

#include "core/daemon/service.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform/subprocess.hpp"
#include "tests/support/fake_systemctl.hpp"
#include "tests/support/files.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

class DaemonBinary : public ::testing::Test {
 protected:
  // Executable by its owner unless other permissions are given, so a test that wants a refused
  // file has to say so.
  fs::path make_file(const fs::path& relative, fs::perms perms = fs::perms::owner_all) const {
    const fs::path path = temp_ / relative;
    fs::create_directories(path.parent_path());
    test::write_file(path, "#!/bin/sh\n");
    fs::permissions(path, perms);
    return path;
  }
  // The temporary directory stands in as the caller's, so a relative override is resolved there
  // and not in the directory the tests run in.
  DaemonBinarySources sources(std::optional<std::string> override_value, fs::path executable) const {
    return {.override_value = std::move(override_value),
            .current_executable = std::move(executable),
            .working_directory = temp_.path()};
  }
  // Puts success and failure into one string, so each expectation is a single comparison and a
  // surprise prints itself. text() is the bare message, without the "daemon error: " that
  // display() puts in front.
  static std::string message(const Result<fs::path>& result) {
    return result ? "ok: " + result->string() : *result.error().text();
  }

  test::TempDir temp_;
};

TEST_F(DaemonBinary, TheOverrideIsTrimmedAndWinsOverTheRunningExecutable) {
  const fs::path daemon = make_file("bin/daemon");
  const fs::path cli = make_file("cli/marblewick");
  // The CLI passed as the running executable would be accepted by itself, so getting `daemon` back
  // shows that the override came first. The blanks, tab and line break around it are gone.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources("  " + daemon.string() + "\t\n", cli))), "ok: " + daemon.string());
}

TEST_F(DaemonBinary, ARelativeOverrideComesBackAbsoluteAgainstTheCallersDirectory) {
  // The service runs in the home directory: a relative path there names
  // another file, or none.
  const fs::path daemon = make_file("bin/daemon");
  const auto resolved = resolve_daemon_binary_path(sources("bin/daemon", make_file("marblewick")));
  ASSERT_TRUE(resolved) << message(resolved);
  EXPECT_TRUE(resolved->is_absolute());
  // Compares the files and not the spelling, so the temporary directory may be reached by another
  // path.
  EXPECT_TRUE(fs::equivalent(*resolved, daemon));
}

TEST_F(DaemonBinary, AnInvalidOverrideIsRefusedWithoutTryingTheRest) {
  // A valid bundled helper, which the running executable would lead to. The last check finds it
  // once the override is absent, so the refusals before it are due to the override alone.
  const fs::path helper = make_file("Tool.app/Contents/MacOS/marblewick-daemon");
  const fs::path inert = make_file("bin/inert", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(temp_ / "dir");
  const fs::path app_exe = temp_ / "Tool.app/Contents/MacOS/marblewick";
  const std::string source = "daemon binary from override via MARBLEWICK_DAEMON_BINARY";
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(inert.string(), app_exe))),
            source + " is not executable: " + inert.string());
  // An override of nothing but white space is still an override: it is trimmed to an empty path
  // and refused, not treated as unset.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources("  \t ", app_exe))), source + " not found at ");
  EXPECT_EQ(message(resolve_daemon_binary_path(sources((temp_ / "dir").string(), app_exe))),
            source + " is not a file: " + (temp_ / "dir").string());
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, app_exe))), "ok: " + helper.string());
}

TEST_F(DaemonBinary, TheRunningExecutableDecidesWithoutAnOverride) {
  const fs::path upper = make_file("Tool.APP/Contents/MacOS/marblewick-daemon");
  make_file("Lower.app/Contents/macos/marblewick");
  const fs::path cli = make_file("bin/marblewick");
  const fs::path link = temp_ / "bin/link-to-cli";
  fs::create_symlink(cli, link);
  const fs::path other = make_file("bin/notes-tool");

  // The file "whatever" does not exist. Its folder is enough: the helper beside it is chosen, and
  // the ".app" ending matches in upper case too.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, temp_ / "Tool.APP/Contents/MacOS/whatever"))),
            "ok: " + upper.string());
  // A lower-case "macos" is no application folder, so the name decides.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, temp_ / "Lower.app/Contents/macos/marblewick"))),
            "ok: " + (temp_ / "Lower.app/Contents/macos/marblewick").string());
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, cli))), "ok: " + cli.string());
  // This file exists and is executable, but it is neither in an application folder nor bears an
  // accepted name, so it is refused.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, other))),
            "unable to resolve daemon binary from current executable " + other.string() +
                "; expected bundled helper at <app>/Contents/MacOS/marblewick-daemon, CLI binary named 'marblewick' "
                "beside 'marblewick-desktop', or CLI binary named 'marblewick'");
  // The desktop application runs the CLI installed beside it; without one
  // there it says where it looked.
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, temp_ / "bin/marblewick-desktop"))),
            "ok: " + cli.string());
  EXPECT_EQ(message(resolve_daemon_binary_path(sources(std::nullopt, temp_ / "alone/marblewick-desktop"))),
            "daemon binary from CLI beside the desktop application not found at " +
                (temp_ / "alone/marblewick").string());
  // A link to an executable is accepted and comes back as the link.
  EXPECT_EQ(message(validate_daemon_binary_path(link, "test")), "ok: " + link.string());
  // The executable is passed as a result that may hold an error. That error matters once there is
  // no override, and its text is kept after the prefix.
  EXPECT_EQ(message(resolve_daemon_binary_path(
                {.override_value = std::nullopt,
                 .current_executable = std::unexpected(Error::io("gone")),
                 .working_directory = temp_.path()})),
            "could not get current executable: gone");
}

// ExecStart is quoted and split into words by systemd, so there % becomes %%, $ becomes $$, and
// backslash and quote each get a backslash, while & and blanks stay. The append: lines take the
// rest of the line as the path, so just % is doubled. The bare %h is a specifier for the home
// directory, which is why a % in a path must not stay single.
TEST(DaemonUnit, GoldenBytesWithEveryCharacterThatNeedsEscaping) {
  const auto text = unit_file_text("/opt/my tools/50%off/$HOME&\\\"/marblewick", "/home/a b/.marblewick/daemon%.log");
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(*text,
            "[Unit]\n"
            "Description=Marblewick sync daemon\n"
            "StartLimitIntervalSec=0\n"
            "\n"
            "[Service]\n"
            "ExecStart=\"/opt/my tools/50%%off/$$HOME&\\\\\\\"/marblewick\" --serve\n"
            "WorkingDirectory=%h\n"
            "Restart=on-failure\n"
            "RestartSec=10\n"
            "StandardOutput=append:/home/a b/.marblewick/daemon%%.log\n"
            "StandardError=append:/home/a b/.marblewick/daemon%%.log\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
}

TEST(DaemonUnit, ALineBreakInAPathIsRefusedSoNoPathAddsADirective) {
  for (const std::string breaker : {"\n", "\r"}) {
    // A unit file is read line by line, so text after a break would count as a directive of its
    // own. Both break characters are tried in both paths, and the error says which path had it.
    const auto daemon = unit_file_text("/opt/x" + breaker + "ExecStartPre=/bin/evil", "/tmp/log");
    ASSERT_FALSE(daemon);
    EXPECT_EQ(daemon.error().display(), "daemon error: daemon binary path contains a line break");
    const auto log = unit_file_text("/opt/x", "/tmp/log" + breaker + "ExecStartPre=/bin/evil");
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error().display(), "daemon error: daemon log path contains a line break");
  }
}

TEST(DaemonUnit, ReadsBackTheValuesItWrote) {
  const std::string daemon = "/opt/my tools/50%off/$HOME&\\\"'/marblewick";
  const std::string log = "/home/a b/50%/daemon.log";
  const auto text = unit_file_text(daemon, log);
  ASSERT_TRUE(text);
  const UnitValues values = parse_unit_file(*text);
  // The blank in "my tools" does not split the path, because the quotes are honoured, and each
  // escape is undone once. This path also has a single quote, which the golden text does not
  // cover.
  EXPECT_EQ(values.exec_start, (std::vector<std::string>{daemon, "--serve"}));
  // The value keeps its "append:" prefix, and "50%%" is read back as "50%".
  EXPECT_EQ(values.standard_output, "append:" + log);
  EXPECT_EQ(values.standard_error, "append:" + log);
}

TEST(DaemonUnit, ThePathFollowsTheUsersConfigurationHome) {
  platform::UserPaths paths{.home = "/home/u", .config_dir = std::nullopt, .xdg_config_home = std::nullopt};
  EXPECT_EQ(unit_file_path(paths).value(), fs::path("/home/u/.config/systemd/user/com.marblewick.daemon.service"));
  // A set configuration home replaces <home>/.config as a whole; the systemd/user part stays the
  // same.
  paths.xdg_config_home = "/x/conf";
  EXPECT_EQ(unit_file_path(paths).value(), fs::path("/x/conf/systemd/user/com.marblewick.daemon.service"));
  const auto none = unit_file_path({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "daemon error: could not find home directory");
}

// Drives the service through a real process runner and a fake systemctl that records its calls.
// The members build on one another: home_ comes first because the paths after it are made from it.
class DaemonServiceOnSystemctl : public ::testing::Test {
 protected:
  DaemonServiceOnSystemctl() {
    fs::create_directories(daemon_.parent_path());
    test::write_file(daemon_, "#!/bin/sh\n");
    fs::permissions(daemon_, fs::perms::owner_all);
  }
  // Built anew for each call, so a test can change paths_ or sources_ and the next call works with
  // the new values.
  DaemonService service(platform::ServiceManager& manager) const { return {manager, paths_, sources_}; }
  static std::string failure(const Result<void>& result) { return result ? "ok" : result.error().display(); }

  test::TempDir home_;
  // The blanks, & and % make each install go through the escaping of the unit file.
  fs::path daemon_ = home_ / "opt/mark & 50%/marblewick";
  // config_dir decides where the daemon's log goes, .marblewick/daemon.log. The unit goes below
  // .config in the home directory, since no configuration home is set.
  platform::UserPaths paths_{.home = home_.path(), .config_dir = home_ / ".marblewick", .xdg_config_home = std::nullopt};
  // The override names the daemon, so the running executable, a path that does not exist, is not
  // consulted.
  DaemonBinarySources sources_{
      .override_value = daemon_.string(), .current_executable = fs::path("/nowhere/x"), .working_directory = "/"};
  fs::path unit_ = home_ / ".config/systemd/user/com.marblewick.daemon.service";
  test::FakeSystemctl systemctl_;
  platform::SystemProcessRunner runner_;
};

TEST_F(DaemonServiceOnSystemctl, InstallStartAndUninstallRunTheirCommandsInOrder) {
  platform::SystemdUserServiceManager manager(runner_, systemctl_.environment());
  const DaemonService daemon = service(manager);
  EXPECT_FALSE(daemon.is_installed());
  EXPECT_EQ(failure(daemon.start()), "daemon error: daemon service not installed - call install() first");
  EXPECT_EQ(failure(daemon.uninstall()), "ok");
  // Neither the refused start nor the uninstall of an absent service has run systemctl;
  // uninstalling nothing counts as success.
  EXPECT_TRUE(systemctl_.calls().empty());

  ASSERT_EQ(failure(daemon.install()), "ok");
  EXPECT_EQ(test::read_file(unit_), unit_file_text(daemon_, home_ / ".marblewick/daemon.log").value());
  EXPECT_TRUE(daemon.is_installed());
  ASSERT_EQ(failure(daemon.start()), "ok");
  ASSERT_EQ(failure(daemon.uninstall()), "ok");
  EXPECT_FALSE(fs::exists(unit_));
  // The reload follows the writing of the unit and comes before enable, so that systemd knows the
  // unit it is to enable. Uninstall goes the other way: it disables while the unit is still there,
  // removes the file, then reloads so that systemd forgets it.
  EXPECT_EQ(systemctl_.calls(), (std::vector<std::string>{
                                    "--user daemon-reload",
                                    "--user --quiet enable --now com.marblewick.daemon.service",
                                    "--user start com.marblewick.daemon.service",
                                    "--user --quiet disable --now com.marblewick.daemon.service",
                                    "--user daemon-reload",
                                }));
}

TEST_F(DaemonServiceOnSystemctl, AFailedEnableLeavesTheUnitInstalled) {
  platform::SystemdUserServiceManager manager(runner_, systemctl_.environment("enable", "1"));
  EXPECT_EQ(failure(service(manager).install()), "daemon error: systemctl enable failed with exit code: Some(1)");
  EXPECT_TRUE(fs::exists(unit_));
  // Installed means that the unit is there, not that it was enabled, so a later uninstall or
  // repair still finds it.
  EXPECT_TRUE(service(manager).is_installed());
}

TEST_F(DaemonServiceOnSystemctl, ExitCodesAndSignalsAreReportedAsTheyEnded) {
  platform::SystemdUserServiceManager code(runner_, systemctl_.environment("daemon-reload", "5"));
  EXPECT_EQ(failure(service(code).install()), "daemon error: systemctl daemon-reload failed with exit code: Some(5)");
  platform::SystemdUserServiceManager killed(runner_, systemctl_.environment("start", "signal"));
  // The failed install above left its unit behind, and start needs that: without a unit it would
  // stop at "not installed" before running systemctl. A process ended by a signal has no exit
  // code, hence None.
  EXPECT_EQ(failure(service(killed).start()), "daemon error: systemctl start failed with exit code: None");
}

TEST_F(DaemonServiceOnSystemctl, AMissingSystemctlFailsInstallButUninstallStillRemovesTheUnit) {
  platform::SystemdUserServiceManager manager(runner_, systemctl_.missing());
  EXPECT_EQ(failure(service(manager).install()),
            "daemon error: failed to run systemctl daemon-reload: program not found: systemctl");
  // The unit is written before the first systemctl call, so it outlives the failed install.
  // Uninstall then carries on past the failing commands, because removing the file is what counts.
  ASSERT_TRUE(fs::exists(unit_));
  EXPECT_EQ(failure(service(manager).uninstall()), "ok");
  EXPECT_FALSE(fs::exists(unit_));
}

TEST_F(DaemonServiceOnSystemctl, AnUnresolvableDaemonOrNoHomeWritesNothing) {
  platform::SystemdUserServiceManager manager(runner_, systemctl_.environment());
  sources_.override_value = (home_ / "missing").string();
  EXPECT_EQ(failure(service(manager).install()),
            "daemon error: daemon binary from override via MARBLEWICK_DAEMON_BINARY not found at " +
                (home_ / "missing").string());
  sources_.override_value = daemon_.string();
  // With the binary valid again, the missing home directory is what stops the install.
  // is_installed has no error to return and answers false.
  paths_ = {};
  EXPECT_EQ(failure(service(manager).install()), "daemon error: could not find home directory");
  EXPECT_EQ(failure(service(manager).uninstall()), "daemon error: could not find home directory");
  EXPECT_FALSE(service(manager).is_installed());
  EXPECT_FALSE(fs::exists(unit_));
  // Both failures come before the first command, so systemctl was not run at all.
  EXPECT_TRUE(systemctl_.calls().empty());
}

class DaemonServiceStatusCheck : public DaemonServiceOnSystemctl {
 protected:
  // The unit as install writes it, with ExecStart replaced.
  void write_unit_running(const std::string& exec_start) const {
    std::string text = unit_file_text(daemon_, home_ / ".marblewick/daemon.log").value();
    const auto from = text.find("ExecStart=");
    // Replaces everything from "ExecStart=" to the end of that line. A text with line breaks in it
    // therefore adds whole lines to the unit, which some cases below use.
    text.replace(from, text.find('\n', from) - from, "ExecStart=" + exec_start);
    fs::create_directories(unit_.parent_path());
    test::write_file(unit_, text);
  }
  std::vector<std::string> errors() { return service(manager_).get_status().validation_errors; }

  // The base fixture is complete before this member is built, so runner_ and systemctl_ can be
  // used here.
  platform::SystemdUserServiceManager manager_{runner_, systemctl_.environment()};
};

TEST_F(DaemonServiceStatusCheck, NoUnitIsNoErrorAndNothingToRepair) {
  const DaemonServiceStatus status = service(manager_).get_status();
  EXPECT_FALSE(status.service_installed);
  EXPECT_FALSE(status.daemon_running);
  EXPECT_FALSE(status.configured_binary_path);
  EXPECT_TRUE(status.validation_errors.empty());
  // False means that nothing was repaired. A service that was not installed stays that way: repair
  // does not install it.
  EXPECT_EQ(service(manager_).repair_if_needed().value(), false);
  EXPECT_TRUE(systemctl_.calls().empty());
}

TEST_F(DaemonServiceStatusCheck, AFreshInstallIsValidEvenWithAnAmpersandAndPercentInThePath) {
  ASSERT_TRUE(service(manager_).install());
  const DaemonServiceStatus status = service(manager_).get_status();
  EXPECT_TRUE(status.service_installed);
  // The path is read from the escaped ExecStart line and compared in its plain form; otherwise
  // "50%%" would look like a mismatch with "50%".
  EXPECT_EQ(status.configured_binary_path, daemon_);
  // The message after << is evaluated when the check fails, and then the list has a first element.
  EXPECT_TRUE(status.validation_errors.empty()) << status.validation_errors.front();
  EXPECT_EQ(service(manager_).repair_if_needed().value(), false);
}

TEST_F(DaemonServiceStatusCheck, HandEditedUnitsAreReported) {
  const std::string d = daemon_.string();
  const std::string mismatch = "daemon binary path mismatch: expected '" + d + "', found '";
  struct Case {
    std::string exec_start;
    std::vector<std::string> errors;
  };
  // The parent path ends in a slash here, so this one reads ".../50%//marblewick". It names the
  // same file, and no mismatch is reported.
  const std::string doubled = (daemon_.parent_path() / "").string() + "/marblewick";
  // Differs in case alone, which is another path: it is reported as a mismatch and, as no such
  // file exists, as not found.
  const std::string upper = (home_ / "OPT/mark & 50%/marblewick").string();
  // Reported when the path and --serve are both found but the unit still does not run exactly that
  // command. The cases with a more specific error do not get it in addition.
  const std::string unit_check = "systemd unit " + unit_.string() + " is missing or does not run " + d + " --serve";
  // A lone --serve is taken as the binary path, so it gives a mismatch and a missing file, but no
  // missing argument. Extra blanks and a line continued with a backslash change nothing. A second
  // ExecStart adds a command and is reported, whereas an empty "ExecStart=" clears the list, so
  // the last case is valid again with the one command after it.
  for (const Case& c : std::vector<Case>{
           {"\"" + d + "\"", {"ExecStart is missing required '--serve' argument"}},
           {"", {"ExecStart[0] (daemon binary path) is missing", "ExecStart is missing required '--serve' argument"}},
           {"--serve", {mismatch + "--serve'", "daemon error: daemon binary from systemd ExecStart not found at --serve"}},
           {"\"" + doubled + "\" --serve", {}},
           {"\"" + upper + "\" --serve",
            {mismatch + upper + "'", "daemon error: daemon binary from systemd ExecStart not found at " + upper}},
           {"   \"" + d + "\"    --serve   ", {}},
           {"\"" + d + "\" \\\n  --serve", {}},
           // Runs the daemon, but not as `marblewick --serve` alone.
           {"\"" + d + "\" --serve --verbose", {unit_check}},
           {"@\"" + d + "\" --serve", {unit_check}},
           {"-\"" + d + "\" --serve", {unit_check}},
           {"\"" + d + "\" --serve\nExecStart=/bin/true", {unit_check}},
           {"\"" + d + "\" --serve\nExecStart=\nExecStart=\"" + d + "\" --serve", {}},
       }) {
    write_unit_running(c.exec_start);
    EXPECT_EQ(errors(), c.errors) << c.exec_start;
  }
}

TEST_F(DaemonServiceStatusCheck, AnInstalledDaemonThatLostItsExecuteBitIsReported) {
  ASSERT_TRUE(service(manager_).install());
  fs::permissions(daemon_, fs::perms::owner_read | fs::perms::owner_write);
  // The same file is checked twice, as the binary the override names and as the one in ExecStart,
  // so one lost permission gives two errors.
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "daemon error: daemon binary from override via MARBLEWICK_DAEMON_BINARY is not executable: " +
                              daemon_.string(),
                          "daemon error: daemon binary from systemd ExecStart is not executable: " + daemon_.string()}));
}

TEST_F(DaemonServiceStatusCheck, ALogPathEditedByHandIsReported) {
  ASSERT_TRUE(service(manager_).install());
  std::string text = test::read_file(unit_);
  // 21 is the length of "StandardError=append:", so the old log path stays behind the new text and
  // the value becomes "/tmp/elsewhere" followed by that path. StandardOutput is untouched, hence
  // the single error.
  text.replace(text.find("StandardError=append:"), 21, "StandardError=append:/tmp/elsewhere");
  test::write_file(unit_, text);
  const std::string log = (home_ / ".marblewick/daemon.log").string();
  EXPECT_EQ(errors(), (std::vector<std::string>{"StandardError mismatch: expected 'append:" + log +
                                                "', found 'append:/tmp/elsewhere" + log + "'"}));
}

TEST_F(DaemonServiceStatusCheck, AnInvalidUnitIsRewrittenAndStarted) {
  // Written straight to disk, with no systemctl call, so the calls compared at the end are those
  // of the repair.
  write_unit_running("/bin/true");
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(service(manager_).repair_if_needed().value(), true);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(test::read_file(unit_), unit_file_text(daemon_, home_ / ".marblewick/daemon.log").value());
  // A repair is an uninstall, an install and a start in turn: the first two calls belong to the
  // uninstall, the next two to the install and the last to the start.
  EXPECT_EQ(systemctl_.calls(), (std::vector<std::string>{
                                    "--user --quiet disable --now com.marblewick.daemon.service",
                                    "--user daemon-reload",
                                    "--user daemon-reload",
                                    "--user --quiet enable --now com.marblewick.daemon.service",
                                    "--user start com.marblewick.daemon.service",
                                }));
}

TEST_F(DaemonServiceStatusCheck, AnUnresolvableDaemonRemovesTheServiceAndFailsWithThatError) {
  ASSERT_TRUE(service(manager_).install());
  sources_.override_value = (home_ / "gone").string();
  const std::string resolution =
      "daemon error: daemon binary from override via MARBLEWICK_DAEMON_BINARY not found at " + (home_ / "gone").string();
  // Without a resolved daemon there is no path to compare the unit with, so the unit, itself
  // unchanged since the install, adds no error of its own.
  EXPECT_EQ(errors(), (std::vector<std::string>{resolution}));
  const auto repaired = service(manager_).repair_if_needed();
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error().display(), resolution);
  // The uninstall comes before the install that fails, so no unit is left that points to a daemon
  // the settings no longer lead to.
  EXPECT_FALSE(fs::exists(unit_));
}

TEST_F(DaemonServiceOnSystemctl, AUnitDeletedBehindTheManagersBackIsReportedAndRepaired) {
  test::MemoryServiceManager manager(true);
  ASSERT_TRUE(service(manager).install());
  fs::remove(unit_);
  const DaemonServiceStatus status = service(manager).get_status();
  // Whether the service is installed is asked of the manager, while the configured path is read
  // from the file. With the file gone the two disagree, and that is reported as an error instead
  // of passing for "not installed".
  EXPECT_TRUE(status.service_installed);
  EXPECT_FALSE(status.configured_binary_path);
  EXPECT_EQ(status.validation_errors,
            std::vector<std::string>{"systemd unit " + unit_.string() + " is missing or does not run " +
                                     daemon_.string() + " --serve"});
  EXPECT_EQ(service(manager).repair_if_needed().value(), true);
  EXPECT_EQ(test::read_file(unit_), unit_file_text(daemon_, home_ / ".marblewick/daemon.log").value());
  // The repair also starts the service, under the label it was installed with.
  EXPECT_EQ(manager.started(), std::string(service_label));
  EXPECT_TRUE(service(manager).get_status().validation_errors.empty());
}

TEST_F(DaemonServiceOnSystemctl, TheFirstFailingStepEndsARepairWithItsOwnError) {
  for (const std::string step : {"uninstall", "install", "start"}) {
    // A new manager for each step, so neither the failure nor the state of one round reaches the
    // next.
    test::MemoryServiceManager manager;
    fs::create_directories(unit_.parent_path());
    // Status reads the unit from disk; the manager only knows it is there.
    test::write_file(unit_, "[Service]\nExecStart=/bin/true\n");
    ASSERT_TRUE(manager.install({std::string(service_label), unit_}, "[Service]\nExecStart=/bin/true\n"));
    // Set after the install above, so that the failure meant for "install" hits the repair and not
    // the preparation.
    manager.fail_next(step, step + " refused");
    const auto repaired = service(manager).repair_if_needed();
    ASSERT_FALSE(repaired) << step;
    EXPECT_EQ(repaired.error().display(), "daemon error: " + step + " refused");
    // Holds for all three steps: a failed uninstall or install ends the repair before the start,
    // and a refused start does not count as started.
    EXPECT_FALSE(manager.started()) << step;
  }
}

}  // namespace
}  // namespace mw::daemon
