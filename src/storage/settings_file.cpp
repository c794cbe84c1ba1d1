#include "storage/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <tuple>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/text.h"
#include "host/log.h"
#include "storage/status_message.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

constexpr const char* kFileName = "tovak.xml";

// They describe this version of the module, so they are posted but never stored.
constexpr std::array<std::pair<const char*, int>, 3> kCapabilities{
    {{"Thumbnail", 2}, {"SupportsTargetSearch", 1}, {"RecordAlarms", 1}}};

// Copies of unreadable files are named "tovak.xml.unreadable", then "tovak.xml.unreadable.1" and
// so on; the load never looks at them.
constexpr int kMostKeptCopies = 1000;

std::string KeptName(int number) {
  const std::string first = std::string(kFileName) + ".unreadable";
  return number == 0 ? first : first + '.' + std::to_string(number);
}

bool IsMissing(const char* name) {
  struct stat status {};
  return ::stat(name, &status) != 0 && errno == ENOENT;
}

// False, with errno set, when not all of `from` reached the disk in `to`.
bool CopyBytes(const FileDescriptor& from, const FileDescriptor& to) {
  std::vector<char> buffer(std::size_t{1} << 16);
  std::int64_t offset = 0;
  for (;;) {
    errno = 0;
    const std::size_t count = from.ReadAt(offset, buffer.data(), buffer.size());
    if (count == 0) return errno == 0 && ::fsync(to.Get()) == 0;
    if (!to.WriteAt(offset, buffer.data(), count)) {
      if (errno == 0) errno = ENOSPC;  // A write that takes nothing has run out of room.
      return false;
    }
    offset += static_cast<std::int64_t>(count);
  }
}

// Copies the settings file, byte for byte, under the first kept name that is free: an earlier
// copy is never replaced. Answers that name; nothing, with errno set, when no copy is complete.
std::optional<std::string> KeepCopy() {
  const auto original = FileDescriptor::Open(kFileName, O_RDONLY);
  if (!original) return std::nullopt;
  for (int number = 0; number < kMostKeptCopies; ++number) {
    const std::string name = KeptName(number);
    auto copy = FileDescriptor::Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!copy && errno == EEXIST) continue;
    if (!copy) return std::nullopt;
    if (CopyBytes(original, copy) && copy.Close()) return name;
    const int error = errno;
    ::unlink(name.c_str());  // Half a copy would pass for the whole.
    errno = error;
    return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace

SettingsFile::SettingsFile() {
  if (!document_.SafeLoadFile(kFileName)) {
    if (!IsMissing(kFileName)) unreadable_ = document_.ErrorDesc();
    document_.AddDeclaration();
  }
  if (document_.Root() == nullptr) AddChild(document_.Top(), "Qarv", {{"Delta", 0}});
}

TiXmlElement& SettingsFile::Storage() {
  TiXmlElement& root = *document_.Root();
  TiXmlElement* storage = root.FirstChildElement("Storage");
  return storage != nullptr ? *storage : AddChild(root, "Storage", {{"ID", TOVAK_MODULE_ID}});
}

void SettingsFile::SetCases(const TiXmlElement& cases) {
  TiXmlElement& root = *document_.Root();
  if (TiXmlElement* stored = root.FirstChildElement("Cases")) {
    root.ReplaceChild(stored, cases);
  } else {
    root.InsertEndChild(cases);
  }
}

void SettingsFile::Save() {
  if (unreadable_ && !KeepUnreadable()) return;
  for (const auto& [name, value] : kCapabilities) Storage().RemoveAttribute(name);
  std::ignore = document_.SafeSaveFile(kFileName);
}

// The file may hold the only record of the operator's settings and bookmarks, so it is never
// replaced before it is kept.
bool SettingsFile::KeepUnreadable() {
  const auto kept = KeepCopy();
  if (!kept) {
    Log(LogLevel::kError,
        "Settings file %s unreadable, not saved over as no copy could be kept (%s) - %s", kFileName,
        ErrorText(errno).c_str(), unreadable_->c_str());
    return false;
  }
  Log(LogLevel::kError, "Settings file %s unreadable, kept as %s - %s", kFileName, kept->c_str(),
      unreadable_->c_str());
  unreadable_.reset();
  return true;
}

std::string SettingsFile::IntoHostCopy() && {
  TiXmlElement& root = *document_.Root();
  if (TiXmlElement* cases = root.FirstChildElement("Cases")) root.RemoveChild(cases);
  TiXmlElement* storage = TiXmlHandle(&document_.Top())
                              .FirstChildElement("Qarv")
                              .FirstChildElement("Storage")
                              .Element();
  if (storage != nullptr && IsAddressedToModule(*storage)) {
    for (const auto& [name, value] : kCapabilities) storage->SetAttribute(name, value);
  }
  return document_.PrintCompact();
}

}  // namespace brask::tovak
