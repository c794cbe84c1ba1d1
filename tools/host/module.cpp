/*
 * Opens the module's shared library, looks its exports up by name and closes it when its handle is
 * released.
 */
#include "tools/host/module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace standin {

Module::Module(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

void* Module::Find(const char* name) const {
  // Without a handle dlsym is skipped, so dlerror still explains the failed dlopen.
  void* symbol = handle_ ? ::dlsym(handle_.get(), name) : nullptr;
  if (symbol == nullptr) throw std::runtime_error(::dlerror());
  return symbol;
}

void Module::Closer::operator()(void* handle) const { ::dlclose(handle); }

}  // namespace standin
