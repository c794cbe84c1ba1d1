// Takes the place of libFuzzer in ordinary builds: runs a target over the files of a directory.

#include <cstdint>
#include <iostream>

#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto corpus = std::filesystem::absolute(argv[1]);
  const auto names = brask::tovak::FilesBelow(corpus);
  for (const auto& name : names) {
    std::cout << name << std::endl;
    const std::string input = brask::tovak::ReadFile(corpus / name);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  return names.empty() ? 1 : 0;
}
