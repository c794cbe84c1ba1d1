#pragma once

#include <memory>
#include <string>

#include "tovak/host_abi.h"

namespace standin {

// The shared library, opened with dlopen, and its seven exports.
class Module {
  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> handle_;

  void* Find(const char* name) const;

 public:
  // Throws std::runtime_error when the library or an export is missing.
  explicit Module(const std::string& path = TOVAK_LIBRARY);

  decltype(&::Load) const Load = reinterpret_cast<decltype(&::Load)>(Find("Load"));
  decltype(&::Open) const Open = reinterpret_cast<decltype(&::Open)>(Find("Open"));
  decltype(&::Close) const Close = reinterpret_cast<decltype(&::Close)>(Find("Close"));
  decltype(&::Unload) const Unload = reinterpret_cast<decltype(&::Unload)>(Find("Unload"));
  decltype(&::Write) const Write = reinterpret_cast<decltype(&::Write)>(Find("Write"));
  decltype(&::IOCTL) const IOCTL = reinterpret_cast<decltype(&::IOCTL)>(Find("IOCTL"));
  decltype(&::Read) const Read = reinterpret_cast<decltype(&::Read)>(Find("Read"));
};

}  // namespace standin
