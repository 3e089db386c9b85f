// marblewick-github-fake: GitHub's device flow on 127.0.0.1, for trying the
// terminal UI's GitHub link by hand. Prints the host to give the terminal
// UI (MARBLEWICK_GITHUB_HOST=...), then serves until interrupted, printing
// each form post's path and, for polls, their number.

#include "tests/support/github_fake.hpp"
#include "tests/support/stop_signals.hpp"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"GitHub's OAuth device flow on 127.0.0.1"};
  mw::test::GitHubFake::Options options;
  app.add_option("--port", options.port, "Port on 127.0.0.1 (default: a free one)");
  app.add_option("--approve-after", options.approve_after, "The poll that gets the token (0: never)");
  app.add_option("--user-code", options.user_code, "The code the user is shown");
  app.add_option("--expires-in", options.expires_in, "The device code's lifetime in seconds");
  CLI11_PARSE(app, argc, argv);

  const sigset_t signals = mw::test::block_stop_signals();

  try {
    mw::test::GitHubFake github(options);
    std::cout << "MARBLEWICK_GITHUB_HOST=" << github.base_url() << "\n" << std::flush;
    std::size_t printed = 0;
    std::size_t polls = 0;
    while (!mw::test::stop_signalled(signals)) {
      const auto posts = github.posts();
      for (; printed < posts.size(); ++printed) {
        const auto& post = posts[printed];
        std::cout << "POST " << post.path;
        if (post.path == "/login/oauth/access_token") std::cout << " poll " << ++polls;
        std::cout << "\n" << std::flush;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "marblewick-github-fake: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
