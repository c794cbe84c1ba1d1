/*
 * Runs the demo or prints the help, and exits with 0, 2 for a wrong command line or 1 for other
 * failures.
 */
#include <cstdio>

#include "tools/host/demo.h"

int main(int argc, char** argv) try {
  const standin::Options options = standin::ParseOptions({argv + 1, argv + argc});
  if (options.help) {
    std::fputs(standin::kHelp, stdout);
  } else {
    standin::RunDemo(options);
  }
  return 0;
} catch (const standin::UsageError& error) {
  std::fprintf(stderr, "tovak-host: %s\nTry --help.\n", error.what());
  return 2;
} catch (const std::exception& error) {
  // Puts the output so far ahead of the complaint.
  std::fflush(stdout);
  std::fprintf(stderr, "tovak-host: %s\n", error.what());
  return 1;
}
