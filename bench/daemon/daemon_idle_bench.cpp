// The built `marblewick --serve` at rest: with 1,000 and 10,000 tracked
// files in its notes directory, local-only and signed in to the cloud
// emulator, it is left idle for MW_IDLE_SECONDS (30) once its loop started;
// printed are the CPU time it used, per minute of idling and as a share of
// one core, and its resident memory (VmRSS) at the end.
//
// Usage: daemon_idle_bench [marblewick]

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/temp_home.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text. `run` relies on this while it polls for a log
// the daemon has not created yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// utime + stime of the process, in seconds.
double cpu_seconds(pid_t pid) {
  // The process name stands in parentheses and may itself hold spaces or a `)`, so the split
  // starts after the last one. Skipping two characters leaves the state, field 3, as the first
  // word. The process must not have been reaped yet, as its stat file has to be there.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // `index` follows the field numbers of proc's stat, from 3. With 250 and 50 in fields 14 and 15
  // and 100 ticks a second, the result is 3.0 s.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// `stol` skips the blanks after the label and stops at the unit, so "VmRSS:   20480 kB" gives
// 20480. Without such a line the result is -1.
long rss_kib(pid_t pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Puts 100 notes in a folder: note 250 goes to folder-2, and 10,000 notes fill folder-0 to
// folder-99.
void write_notes(const fs::path& notes, int count) {
  for (int i = 0; i < count; ++i) {
    const fs::path folder = notes / ("folder-" + std::to_string(i / 100));
    fs::create_directories(folder);
    std::ofstream(folder / ("note-" + std::to_string(i) + ".md"))
        << "# Note " << i << "\n\nSome text of note " << i << ", long enough to be a note.\n";
  }
}

// The defaults are what a daemon that never started reports; `main` still prints its row, marked
// as not ended cleanly.
struct Outcome {
  double cpu_per_minute = 0;
  long rss = 0;
  bool ok = false;
};

// Starts the daemon, waits for its loop, measures it at rest, then stops and reaps it. The notes
// and any stored session must already be under `home`.
Outcome run(const char* binary, const fs::path& home, const std::vector<std::string>& extra_env, int idle_seconds) {
  const fs::path log = home / ".marblewick" / "daemon.log";
  // The whole environment of the child: nothing is inherited from the shell, so a cloud address
  // set there cannot reach the local-only run.
  std::vector<std::string> env = {"HOME=" + home.string(), "MARBLEWICK_CONFIG_DIR=" + (home / ".marblewick").string(),
                                  "PATH=/usr/bin:/bin"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // `execve` wants arrays of writable pointers that end in a null one. They point into `env` and
    // the two strings below, which stay alive until the call.
    std::vector<char*> envp;
    for (auto& word : env) envp.push_back(word.data());
    envp.push_back(nullptr);
    std::string program = binary;
    std::string flag = "--serve";
    char* argv[] = {program.data(), flag.data(), nullptr};
    ::execve(binary, argv, envp.data());
    ::_exit(127);
  }
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  // The text must match the daemon's own log message. Each run has a new home, so a match cannot
  // come from an earlier daemon.
  while (read_file(log).find("Sync loop started") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the daemon did not start:\n%s\n", read_file(log).c_str());
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return outcome;
    }
    std::this_thread::sleep_for(50ms);
  }
  // Let the first turn's passes finish before measuring rest.
  std::this_thread::sleep_for(5s);
  // The counter runs from the start of the process, so only the difference of two readings belongs
  // to the idle time.
  const double before = cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const double used = cpu_seconds(pid) - before;
  // 0.05 s used in 30 s becomes 0.1 s per minute, which `main` prints as 0.17% of a core.
  outcome.cpu_per_minute = used * 60.0 / idle_seconds;
  // Read before the SIGTERM, since a process that has ended no longer reports resident memory.
  outcome.rss = rss_kib(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal does not count, so the daemon has to catch SIGTERM and exit with 0 by
  // itself.
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : MW_BINARY;
  const char* idle_text = std::getenv("MW_IDLE_SECONDS");
  // `atoi` gives 0 for text that is no number; raising it to 1 keeps the division in `run` away
  // from zero.
  const int idle_seconds = idle_text ? std::max(1, std::atoi(idle_text)) : 30;
  mw::bench::TempHome home;
  std::printf("marblewick --serve idle for %d s\n", idle_seconds);
  std::printf("%-8s %-10s %14s %12s %10s\n", "files", "mode", "cpu s/minute", "% of a core", "VmRSS MiB");
  for (const int files : {1000, 10000}) {
    for (const bool cloud : {false, true}) {
      // A directory for each run keeps the log, notes and session of one from reaching the next.
      const fs::path dir = mw::bench::make_unique_dir(home.path(), "daemon");
      write_notes(dir / ".marblewick" / "notes", files);
      // Declared outside the branch so that it keeps serving until `run` has returned.
      std::unique_ptr<mw::test::cloud::CloudEmulator> emulator;
      std::vector<std::string> env;
      if (cloud) {
        emulator = std::make_unique<mw::test::cloud::CloudEmulator>();
        emulator->auth().add_user("bench@example.com", "passphrase123");
        // Signs in here and stores the tokens in the directory `run` names as the daemon's config
        // directory, so the session is in place before the daemon starts.
        const auto session = emulator->auth().sign_in("bench@example.com", "passphrase123");
        mw::DaemonTokenStorage store(nullptr, dir / ".marblewick");
        if (!session || !store.store_tokens({.access_token = mw::SecretString(session->access_token),
                                             .refresh_token = mw::SecretString(session->refresh_token),
                                             .user_id = session->user_id,
                                             .email = session->email,
                                             .expires_at = 4102444800})) {
          std::fprintf(stderr, "could not store the bench session\n");
          return 1;
        }
        env = {"SUPABASE_URL=" + emulator->base_url(), "SUPABASE_ANON_KEY=" + emulator->anon_key()};
      }
      const Outcome outcome = run(binary, dir, env, idle_seconds);
      std::printf("%-8d %-10s %14.3f %11.2f%% %10.1f%s\n", files, cloud ? "emulator" : "local", outcome.cpu_per_minute,
                  outcome.cpu_per_minute / 60.0 * 100.0, static_cast<double>(outcome.rss) / 1024.0,
                  outcome.ok ? "" : "  (did not end cleanly)");
      std::fflush(stdout);
    }
  }
  return 0;
}
