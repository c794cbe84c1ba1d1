#include <iostream>

#include "tools/host/host.h"

int main() try {
  standin::Host host({});
  host.Open();
  host.Sync();
  for (const auto& post : host.TakeXml()) std::cout << post.text << '\n';
  for (const auto& line : host.TakeLog()) std::cout << line.text << '\n';
} catch (const std::exception& error) {
  std::cerr << "tovak-host: " << error.what() << '\n';
  return 1;
}
