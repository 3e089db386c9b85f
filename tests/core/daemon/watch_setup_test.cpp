/*
 * Checks how the daemon arrives at the list of folders it watches, from a project configuration,
 * the notes folder, note mappings and file mirrors. The fixture lays out a home in a temporary
 * directory, and its helpers write configuration there and pass recording backends as the local
 * and cloud sources, where null means there is none. Files and backend answers must be in place
 * before build runs, since the result is worked out within that call. The tests then compare the
 * roots in order, and often the log lines that tell where they came from. Two cases stand apart:
 * one takes its paths from the environment, the other calls the mapping helper directly.
 */
#include "core/daemon/watch_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "core/daemon/daemon_files.hpp"
#include "tests/support/scoped_env.hpp"

#include "tests/support/log_capture.hpp"
#include "tests/support/recording_backend.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

class WatchSetup : public ::testing::Test {
 protected:
  fs::path config_dir() const { return home_ / ".marblewick"; }
  // canonical throws when the path does not exist. Call this only once the folder is there, for
  // instance after build, which creates it when it is missing.
  fs::path notes() const { return fs::canonical(config_dir() / "notes"); }
  platform::UserPaths paths() const { return test::user_paths(home_.path(), config_dir()); }

  // Answers the resolved path because the watch roots come back resolved; a temporary directory
  // reached through a link would otherwise compare unequal.
  fs::path make_dir(const fs::path& dir) const {
    fs::create_directories(dir);
    return fs::canonical(dir);
  }
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A project configuration in the notes directory, so discovery finds it.
  void configure(const std::string& settings) const {
    // The text given lands inside the settings table, so it should hold plain keys. The version
    // line is needed, as a configuration without one is rejected.
    write(config_dir() / "notes" / "marblewick.toml", "version = 1\n[settings]\n" + settings);
  }
  EffectiveWatchSetup build(CoreBackend* local = nullptr, CoreBackend* cloud = nullptr) const {
    return build_effective_watch_setup(config_dir(), paths(), local, cloud);
  }

  // Only local_path matters for the watch roots; the two ids are fillers.
  static NoteMapping mapping(std::string path) { return {.device_id = "d", .note_id = "n", .local_path = path}; }

  test::TempDir home_;
};

// With MARBLEWICK_CONFIG_DIR set the daemon's notebook and notes folder are
// that directory's, as for the terminal UI and the MCP server.
TEST(DaemonPlace, TheConfigurationDirectoryHoldsTheNotesFolder) {
  test::TempDir dir;
  // Home and configuration directory are set to different places, so that falling back to the home
  // would show. Both must be set before from_environment reads them, and they last until the end
  // of the test.
  const test::ScopedEnv home_env("HOME", (dir / "home").string());
  const test::ScopedEnv config_env("MARBLEWICK_CONFIG_DIR", (dir / "config").string());
  const auto paths = platform::UserPaths::from_environment();
  const auto data = config_dir(paths);
  ASSERT_EQ(data, dir / "config");
  const auto setup = build_effective_watch_setup(*data, paths, nullptr, nullptr);
  EXPECT_EQ(setup.watch_roots, std::vector<fs::path>{fs::canonical(dir / "config" / "notes")});
  // Nothing may be created in the usual place under the home when the variable names another one.
  EXPECT_FALSE(fs::exists(dir / "home" / ".marblewick"));
}

TEST_F(WatchSetup, NothingButTheNotesDirectoryWithoutConfigurationDatabaseOrClient) {
  test::LogCapture log;
  const auto setup = build();
  ASSERT_EQ(setup.watch_roots, std::vector<fs::path>{notes()});
  // The roots are also written back into the settings as strings, so both views of the setup
  // agree.
  EXPECT_EQ(setup.config.settings.roots, std::vector<std::string>{notes().string()});
  EXPECT_TRUE(setup.config.settings.tracked_directories.empty());
  EXPECT_EQ(setup.config.settings.extensions, config::toml_config::default_extensions());
  // Without a project the configuration directory is the base of the index; with a discovered
  // project it is the project's directory instead.
  EXPECT_EQ(setup.index_base_path, config_dir());
  EXPECT_NE(log.text().find("info No marblewick.toml discovered for daemon, using effective runtime roots"),
            std::string::npos);
  EXPECT_NE(log.text().find("info Daemon watch root: " + notes().string()), std::string::npos);
}

TEST_F(WatchSetup, ConfiguredRootsAreTakenAgainstTheProjectDirectory) {
  // The configuration file sits in the notes folder, which makes that folder the project. Relative
  // roots such as docs therefore resolve below notes, not below the configuration directory.
  const fs::path project = config_dir() / "notes";
  const fs::path docs = make_dir(project / "docs");
  const fs::path nested = make_dir(project / "docs" / "inner");
  const fs::path file_root = project / "single.md";
  write(file_root, "# one\n");
  const fs::path elsewhere = make_dir(home_ / "elsewhere");
  // Each entry tests one rule: a repeat, a folder inside another root, a file, an absolute path,
  // and a name that does not exist, which is left out of the result.
  configure("roots = [\"docs\", \"docs\", \"docs/inner\", \"single.md\", \"" + elsewhere.string() +
            "\", \"missing\"]\n"
            "tracked_directories = [\"docs/./\", \"" + (home_ / "tracked").string() + "\"]\n"
            "exclude = [\"drafts/**\"]\n");
  // Made after the configuration was written but before build, which is when the folder has to
  // exist.
  make_dir(home_ / "tracked");
  test::LogCapture log;
  const auto setup = build();
  // docs twice merges, its folder inside stays, the file root is its folder
  // (the project itself), the tracked entry repeating docs adds nothing new.
  const std::vector<fs::path> expected = {docs, nested, fs::canonical(project), elsewhere,
                                          fs::canonical(home_ / "tracked")};
  // The notes folder is the project itself and is already listed through single.md, so it is not
  // added again at the end.
  EXPECT_EQ(setup.watch_roots, expected);
  EXPECT_EQ(setup.index_base_path, project);
  EXPECT_EQ(setup.config.settings.exclude, std::vector<std::string>{"drafts/**"});
  EXPECT_EQ(setup.config.version, 1u);
  // Tracked directories are folded into the roots, so their own list comes out empty.
  EXPECT_TRUE(setup.config.settings.tracked_directories.empty());
  EXPECT_NE(log.text().find("Using discovered config for daemon watch roots: " + (project / "marblewick.toml").string()),
            std::string::npos);
}

// A file that is there and cannot be used leaves the daemon on its own
// folders, and the log names the file and why, never that none was found.
TEST_F(WatchSetup, AConfigurationThatCannotBeUsedIsNamedWithItsReason) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: a directory of that name
    const char* reason;
  };
  // The reasons cover a missing key, text that does not parse and a path that cannot be read as a
  // file. The second text also gives version as a string, but the syntax error is what gets
  // reported.
  const Case cases[] = {
      {"no version", "[settings]\nroots = [\"~/docs\"]\n", "invalid config: missing key `version`"},
      {"a syntax error", "version = \"one\"\nroots = [\n", "invalid config: TOML parse error at line 2"},
      {"a directory", std::nullopt, "failed to read config: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = config_dir() / "marblewick.toml";
    // The cases share one path, and the last needs a directory where the others had a file, so
    // whatever the previous round left is removed first.
    fs::remove_all(file);
    if (c.text) {
      write(file, *c.text);
    } else {
      fs::create_directories(file);
    }
    // Captured anew in each round, so a message from an earlier case cannot satisfy a later one.
    test::LogCapture log;
    const auto setup = build();
    EXPECT_EQ(setup.watch_roots, std::vector<fs::path>{notes()});
    ASSERT_TRUE(setup.unreadable_config);
    EXPECT_EQ(setup.unreadable_config->path, file);
    const std::string said = log.text();
    const auto named = said.find("error Could not use " + file.string() + " (");
    ASSERT_NE(named, std::string::npos) << said;
    // The search starts at the message that names the file, so the reason has to follow it and
    // cannot be matched by an earlier line.
    EXPECT_NE(said.find(c.reason, named), std::string::npos) << said;
    EXPECT_EQ(log.text().find("No marblewick.toml discovered"), std::string::npos) << log.text();
  }
}

// The example the README shows, in the folder it names: its roots are
// watched and its exclusions kept.
TEST_F(WatchSetup, TheReadmesExampleInTheDataFolderIsUsedAsWritten) {
  const fs::path docs = make_dir(home_ / "projects" / "site" / "docs");
  const fs::path plans = make_dir(home_ / "plans");
  // The leading ~ stands for the home in the given paths. This file lies in the configuration
  // directory rather than in notes, and discovery finds it there too.
  write(config_dir() / "marblewick.toml",
        "version = 1\n\n[settings]\nroots = [\"~/projects/site/docs\", \"~/plans\"]\n"
        "exclude = [\"node_modules/**\", \"*.draft.md\"]\n");
  test::LogCapture log;
  const auto setup = build();
  // Configured roots come first, in the order of the file, and the notes folder is added after
  // them.
  EXPECT_EQ(setup.watch_roots, (std::vector<fs::path>{docs, plans, notes()}));
  EXPECT_EQ(setup.config.settings.exclude, (std::vector<std::string>{"node_modules/**", "*.draft.md"}));
  EXPECT_FALSE(setup.unreadable_config);
  EXPECT_NE(log.text().find("Using discovered config for daemon watch roots: " +
                            (config_dir() / "marblewick.toml").string()),
            std::string::npos)
      << log.text();
}

TEST_F(WatchSetup, TwoLinksToOneFolderBecomeOneRoot) {
  const fs::path real = make_dir(home_ / "real");
  fs::create_directory_symlink(real, home_ / "link-a");
  fs::create_directory_symlink(real, home_ / "link-b");
  // Both links resolve to the same folder, and duplicates are dropped by resolved path. Watching
  // each link separately would cover one folder twice.
  configure("roots = [\"" + (home_ / "link-a").string() + "\", \"" + (home_ / "link-b").string() + "\"]\n");
  const auto setup = build();
  EXPECT_EQ(setup.watch_roots, (std::vector<fs::path>{real, notes()}));
}

// A note made here outside the notes folder is in the local notebook before
// the cloud has its path: one synced note does not shut its folder out.
TEST_F(WatchSetup, TheFoldersOfTheCloudsMappingsAndOfTheLocalOnesAreAllWatched) {
  const fs::path cloud_dir = make_dir(home_ / "cloud");
  const fs::path local_dir = make_dir(home_ / "local");
  test::RecordingBackend cloud;
  cloud.device_id = "this-device";
  // The first mapping gives its parent folder. The second is a bare file name without a folder, so
  // it adds no root.
  cloud.answers["fetch_device_mappings"] = std::vector<NoteMapping>{mapping((cloud_dir / "a.md").string()),
                                                                     mapping("bare.md")};
  test::RecordingBackend local;
  // Local mappings are fetched for the devices the notebook lists, so without this answer there
  // would be no device to ask for.
  local.answers["fetch_devices"] = std::vector<DeviceData>{{.id = "d1"}};
  local.answers["fetch_device_mappings"] = std::vector<NoteMapping>{mapping((local_dir / "b.md").string())};
  const auto setup = build(&local, &cloud);
  EXPECT_EQ(setup.watch_roots, (std::vector<fs::path>{notes(), cloud_dir, local_dir}));
  // The cloud is asked once, for this device's mappings only. any_cast throws if the recorded
  // request is of another type, so the cast checks the kind of request as well.
  ASSERT_EQ(cloud.calls.size(), 1u);
  EXPECT_EQ(std::any_cast<ops::FetchDeviceMappings>(cloud.calls[0].request).device_id, "this-device");
}

TEST_F(WatchSetup, EmptyOrFailedCloudMappingsFallBackToEveryLocalDevice) {
  const fs::path first = make_dir(home_ / "first");
  const fs::path second = make_dir(home_ / "second");
  test::RecordingBackend local;
  local.answers["fetch_devices"] = std::vector<DeviceData>{{.id = "d1"}, {.id = "d2"}};
  // The recorded answer is the same for each device. Two devices with two mappings each give the 4
  // derived roots in the log, which shrink to first and second once duplicates are dropped.
  local.answers["fetch_device_mappings"] =
      std::vector<NoteMapping>{mapping((first / "a.md").string()), mapping((second / "b.md").string())};
  // The first round has no cloud mappings prepared and the second makes every cloud call fail. The
  // roots must be the same in both; only the log tells the two apart.
  for (const bool cloud_fails : {false, true}) {
    SCOPED_TRACE(cloud_fails);
    test::RecordingBackend cloud;
    cloud.device_id = "this-device";
    if (cloud_fails) cloud.fail = true;
    test::LogCapture log;
    const auto setup = build(&local, &cloud);
    EXPECT_EQ(setup.watch_roots, (std::vector<fs::path>{notes(), first, second}));
    EXPECT_NE(log.text().find(cloud_fails ? "debug Failed to fetch cloud device mappings for watch roots: "
                                          : "debug Derived 0 watch roots from cloud device mappings"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("debug Derived 4 watch roots from local device mappings"), std::string::npos);
  }
}

TEST_F(WatchSetup, WithoutADeviceIdTheCloudIsNotAsked) {
  test::RecordingBackend cloud;
  // The backend is there but its device id is not set. Mappings belong to a device, so no request
  // is made at all, not even one that would fail.
  const auto setup = build(nullptr, &cloud);
  EXPECT_TRUE(cloud.calls.empty());
  EXPECT_EQ(setup.watch_roots, std::vector<fs::path>{notes()});
}

TEST_F(WatchSetup, OnlyEnabledMirrorsAddTheirSourceFolder) {
  const fs::path on = make_dir(home_ / "on");
  const fs::path off = make_dir(home_ / "off");
  test::RecordingBackend local;
  // The second mirror leaves enabled unset and still counts, so mirrors are on by default. Only
  // the folder of the source is watched, not the target.
  local.answers["fetch_mirrors"] = std::vector<FileMirror>{
      {.id = "m1", .source_path = (off / "x.md").string(), .target_path = "/t1", .enabled = false},
      {.id = "m2", .source_path = (on / "y.md").string(), .target_path = (home_ / "target").string()},
  };
  const auto setup = build(&local, nullptr);
  EXPECT_EQ(setup.watch_roots, (std::vector<fs::path>{notes(), on}));
}

TEST_F(WatchSetup, ASourceThatFailsAddsNothingAndTheRestStays) {
  test::RecordingBackend local;
  local.fail = true;
  test::LogCapture log;
  const auto setup = build(&local, nullptr);
  EXPECT_EQ(setup.watch_roots, std::vector<fs::path>{notes()});
  // Both messages appear, so the failed device lookup does not stop the mirrors from being asked
  // for.
  EXPECT_NE(log.text().find("debug Failed to fetch local devices for watch roots: "), std::string::npos);
  EXPECT_NE(log.text().find("debug Failed to fetch mirrors for watch roots: "), std::string::npos);
}

TEST_F(WatchSetup, MappingParents) {
  std::vector<fs::path> roots;
  // Five mappings leave three parents. The first gives /a/b, the bare c.md gives an empty path and
  // /x.md gives the root directory, while the empty path and / add no entries of their own. The
  // empty parent is still in the list at this stage; the full setup leaves it out, as the bare.md
  // mapping in the cloud test shows.
  push_mapping_parent_roots({mapping("/a/b/c.md"), mapping("c.md"), mapping(""), mapping("/"), mapping("/x.md")},
                            roots);
  EXPECT_EQ(roots, (std::vector<fs::path>{"/a/b", "", "/"}));
}

TEST_F(WatchSetup, AnUncreatableNotesDirectoryFallsBackToTheConfigurationDirectory) {
  fs::create_directories(config_dir());
  // A regular file takes the name notes, so the folder cannot be created. The configuration
  // directory is watched in its place, which leaves the daemon with at least one root.
  write(config_dir() / "notes", "a file where the folder should be");
  test::LogCapture log;
  const auto setup = build();
  EXPECT_EQ(setup.watch_roots, std::vector<fs::path>{fs::canonical(config_dir())});
  EXPECT_NE(log.text().find("warning Failed to create default notes watch directory"), std::string::npos);
}

}  // namespace
}  // namespace mw::daemon
