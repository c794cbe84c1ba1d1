// The object stores' share of the hour scan. A path in a store's local mirror also names the
// remote object.

#include <algorithm>
#include <filesystem>
#include <set>

#include "archiving/scanner.h"
#include "base/text.h"
#include "container/ps_types.h"
#include "host/log.h"
#include "store/file_system_base.h"

namespace brask::tovak {
namespace {

using qo::archiving::IResult;
using qo::archiving::IScanner;
using qo::archiving::SDirEntry;

std::string PropertyOf(const IScanner& target, const char* key) {
  const auto property = target.GetProperties().find(key);
  return property != target.GetProperties().end() ? property->second : "";
}

ArchiveTargets ObjectStoresAmong(ArchiveTargets targets) {
  std::erase_if(targets, [](const auto& target) {
    const auto type = LeadingNumber(PropertyOf(*target, qo::archiving::kType).c_str());
    return !type || *type < 5 || *type > 7;
  });
  return targets;
}

std::string MirrorRoot(const IScanner& store) {
  return WithTrailingSlash(PropertyOf(store, qo::archiving::kFullyMountedPath));
}

std::optional<std::set<SDirEntry>> ListRemote(IScanner& store, const std::string& directory) {
  std::set<SDirEntry> files;
  int count = 0;
  std::uint64_t bytes = 0;
  std::string error;
  if (!store.QueryDirectory(directory, count, bytes, &files, /*with_times=*/true, error)) {
    return std::nullopt;
  }
  return files;
}

void LogWanted(std::span<const SearchKey> wanted) {
  if (wanted.empty() || !IsLogged(LogLevel::kTrace)) return;
  std::string keys;
  for (const SearchKey key : wanted) keys += Format(keys.empty() ? "0x%x" : ",0x%x", key.Value());
  Log(LogLevel::kTrace, "hints[]=%s", keys.c_str());
}

// The name comes from the service. Any other kind could lead a download out of the mirror.
bool IsPlainFileName(std::string_view name) {
  using namespace std::string_view_literals;
  return name.find_first_of("/\\\0"sv) == std::string_view::npos && name != "." && name != "..";
}

// Null for a file that a search does not need, and when the transfer cannot be started.
std::shared_ptr<IResult> StartFetch(IScanner& store, const std::string& path) {
  if (path.ends_with(kIndexExtension)) return store.Download(path, path, 0, 0);
  if (path.ends_with(kDataExtension)) return store.Download(path, path, 0, kPsDataStart);
  return nullptr;
}

bool IsPresent(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// All transfers are under way before the first wait.
void FetchAll(IScanner& store, std::span<const std::string> paths) {
  std::vector<std::shared_ptr<IResult>> transfers;
  for (const std::string& path : paths) {
    if (auto transfer = StartFetch(store, path)) transfers.push_back(std::move(transfer));
  }
  for (const auto& transfer : transfers) transfer->WaitUntilFinished();
  for (const auto& transfer : transfers) transfer->Release();
}

}  // namespace

bool FileSystemBase::CloudDirExists(const std::string& directory) const {
  const auto holds_it = [&](const auto& store) {
    const std::string path = MirrorRoot(*store) + directory;
    Log(LogLevel::kTrace, "cloud dir exists %s", path.c_str());
    return store->TestDirectory(path);
  };
  return std::ranges::any_of(ObjectStoresAmong(GetCloudDrives(DriveKinds::kAll, nullptr)),
                             holds_it);
}

void FileSystemBase::ScanCloudHour(LocalHour hour, std::span<const SearchKey> wanted) const {
  for (const auto& store : ObjectStoresAmong(GetCloudDrives(DriveKinds::kArchives, nullptr))) {
    std::string directory = MirrorRoot(*store) + TreeDirectory(hour);
    directory.pop_back();
    auto files = ListRemote(*store, directory);
    if (!files) continue;
    LogWanted(wanted);
    std::vector<std::string> paths;
    for (const SDirEntry& file : *files) {
      if (IsPlainFileName(file.name) && !IsExcludedFile(file, wanted)) {
        paths.push_back(directory + '/' + file.name);
      }
    }
    FetchMissing(*store, std::move(paths));
  }
}

// Each download makes the cache evict, so what was present before it is looked for again.
void FileSystemBase::FetchMissing(IScanner& store, std::vector<std::string> paths) {
  while (true) {
    const auto missing = std::stable_partition(paths.begin(), paths.end(), IsPresent);
    if (missing == paths.end()) return;
    FetchAll(store, {missing, paths.end()});
    paths.erase(missing, paths.end());
  }
}

bool FileSystemBase::IsExcludedFile(const SDirEntry& file, std::span<const SearchKey> wanted) {
  return !NamesWantedDevice(file.name, wanted);
}

}  // namespace brask::tovak
