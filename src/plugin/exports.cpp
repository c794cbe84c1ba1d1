// The seven functions that the host calls. It never overlaps Load or Unload with another call.

#include <algorithm>
#include <array>
#include <atomic>

#include "host/callback.h"
#include "host/log.h"
#include "plugin/file_plugin.h"
#include "tovak/host_abi.h"

namespace brask::tovak {
namespace {

// No owning pointer: a host that exits without Unload must not be called back from a destructor.
// Atomic, since the module's own threads may call in from a post while Unload clears it.
std::atomic<CFilePlugin*> instance = nullptr;

void Describe(SPluginInfo& plugin) {
  constexpr std::array kCapabilities{0x0600006CU, 0x06000084U, 0x02000010U, 0x02000010U};
  plugin.module_id = TOVAK_MODULE_ID;
  std::ranges::copy(kCapabilities, plugin.capabilities);
  plugin.interface_version = 0x0101;
}

// Calls the plug-in, unless it or one of the host's records is missing.
template <class Operation, class... Records>
std::int32_t Forward(const char* name, Operation operation, Records*... records) {
  CFilePlugin* const plugin = instance.load();
  if (plugin != nullptr && ((records != nullptr) && ...)) {
    LogExceptions(name, [&] { (plugin->*operation)(*records...); });
  }
  return 0;
}

}  // namespace
}  // namespace brask::tovak

using namespace brask::tovak;

int32_t Load(SHostInfo* host, SPluginInfo* plugin) {
  if (host == nullptr || plugin == nullptr) return 0;
  SetHostCallback(host->callback);
  Describe(*plugin);
  if (instance == nullptr) LogExceptions("Load", [] { instance = new CFilePlugin(SystemClock()); });
  return 0;
}

// The module is gone before its destruction begins, so that a call from inside a post that the
// destruction makes finds nothing half destroyed.
int32_t Unload() {
  delete instance.exchange(nullptr);
  return 0;
}

int32_t Open() { return Forward("Open", &CFilePlugin::Open); }

int32_t Close() { return Forward("Close", &CFilePlugin::Close); }

int32_t Write(SHostFrameIn* in, SHostResult* result) {
  return Forward("Write", &CFilePlugin::Write, in, result);
}

int32_t IOCTL(SHostIoctlIn* in, SHostResult* result) {
  return Forward("IOCTL", &CFilePlugin::Ioctl, in, result);
}

int32_t Read(SHostReadIn* in) { return Forward("Read", &CFilePlugin::Read, in); }
