// marblewick-update-fixture: the tests' update server as a program, for
// trying self-update by hand. Publishes one release signed with the test
// key, prints the settings that point the test build of marblewick at it,
// then serves until interrupted, printing each request as
// "REQUEST <method> <path>".
//
//   marblewick-update-fixture --version 0.2.0 [--critical] [--yanked]

#include <CLI/CLI.hpp>

#include <iostream>

#include "tests/support/stop_signals.hpp"
#include "tests/support/update_server.hpp"

int main(int argc, char** argv) {
  CLI::App app{"A loopback update server publishing one signed release"};
  mw::test::UpdateServer::Release release;
  app.add_option("--version", release.version, "The version published (default 0.2.0)");
  app.add_flag("--critical", release.critical, "Mark the release critical");
  app.add_flag("--yanked", release.yanked, "Report every running version as withdrawn");
  CLI11_PARSE(app, argc, argv);
  const sigset_t signals = mw::test::block_stop_signals();

  try {
    mw::test::UpdateServer server;
    server.publish(release);
    const auto transport = server.transport();
    std::cout << "MARBLEWICK_UPDATE_SERVER=" << server.url() << "\n"
              << "MARBLEWICK_TEST_TRUST_ANCHORS=" << transport.ca_file << "\n"
              << "MARBLEWICK_TEST_RESOLVE=" << transport.resolve.at(0) << "\n"
              << std::flush;
    std::size_t printed = 0;
    while (!mw::test::stop_signalled(signals)) {
      const auto received = server.received();
      for (; printed < received.size(); ++printed) {
        std::cout << "REQUEST " << received[printed].method << " " << received[printed].path << "\n" << std::flush;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "marblewick-update-fixture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
