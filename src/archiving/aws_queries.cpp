// The operations of AwsScanner that only list.

#include "archiving/aws_scanner.h"
#include "base/text.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;

// The service tells of no capacity.
constexpr std::uint64_t kNominalCapacity = std::uint64_t{1} << 50;

// With its final '/'; empty for a key at the top.
std::string ParentPrefix(const std::string& key) { return key.substr(0, key.rfind('/') + 1); }

// The path of an entry is the whole key, not a path in the mirror. For "a/b/c.ts" the parent
// prefix "a/b/" is cut off and the name is "c.ts"; the key "a/b/" is its own parent prefix, so its
// name would be empty and becomes ".".
SDirEntry EntryOf(const s3::Object& object, bool with_time) {
  const std::string name = object.key.substr(ParentPrefix(object.key).size());
  return {.path = object.key,
          .name = name.empty() ? "." : name,
          .size = object.size,
          .byName = true,
          .mtime = with_time ? object.modified : 0};
}

}  // namespace

bool AwsScanner::GetYears(const Path& base, std::set<int>& years, std::string& err) {
  return Guard("GetYears", err, [&] {
    const std::string key = GetKey(base);
    Log(LogLevel::kTrace, "[%s] GetYears key=%s", Name(), key.c_str());
    client_.ListObjects(key, "/", [&](const s3::ObjectPage& page) {
      for (const std::string& prefix : page.prefixes) {
        if (!prefix.ends_with('/')) continue;
        // std::stoi stops at the slash, so "2024/" gives 2024. Years are added to what the
        // caller's set already holds.
        if (const int number = std::stoi(prefix); IsYear(number)) years.insert(number);
      }
    });
  });
}

// Counts the objects directly below `dir`, not those in deeper directories. `files` may be null,
// and otherwise is added to without being cleared.
bool AwsScanner::QueryDirectory(const Path& dir, int& count, std::uint64_t& total_bytes,
                                std::set<SDirEntry>* files, bool with_times, std::string& err) {
  err.clear();
  // This value stays both after a failure and for a directory without objects; the return value
  // tells the two apart, being true for the latter.
  count = -1;
  total_bytes = 0;
  return Guard("QueryDirectory", err, [&] {
    const std::string prefix = WithTrailingSlash(GetKey(dir));
    Log(LogLevel::kTrace, "[%s] QueryDirectory key=%s", Name(), prefix.c_str());
    std::vector<s3::Object> objects;
    client_.ListObjects(prefix, "/", [&](const s3::ObjectPage& page) {
      objects.insert(objects.end(), page.objects.begin(), page.objects.end());
    });
    // Starts only after the whole listing has arrived, so a listing that fails midway leaves
    // `files` untouched and the total at 0. Objects of 500 and 700 bytes give a count of 2 and a
    // total of 1200.
    for (const s3::Object& object : objects) {
      if (files != nullptr) files->insert(EntryOf(object, with_times));
      total_bytes += object.size;
    }
    if (!objects.empty()) count = static_cast<int>(objects.size());
  });
}

// A failed request is logged by Guard but otherwise looks like a missing directory, as the error
// text is dropped.
bool AwsScanner::TestDirectory(const Path& path) {
  bool found = false;
  std::string ignored;
  Guard("TestDirectory", ignored, [&] {
    const std::string key = GetKey(path);
    found = key.empty() ? client_.BucketExists() : HasPrefix(key);
    Log(LogLevel::kTrace, "[%s] TestDirectory key=%s dir=%s found=%s", Name(), key.c_str(),
        ConvertPath(path).c_str(), found ? "true" : "false");
  });
  return found;
}

// A directory shows itself as a common prefix in the listing of its parent. For "a/b" the prefix
// sought is "a/b/" and the listing is that of "a/". The final slash has to come off before
// ParentPrefix, which would otherwise answer "a/b/" itself. A neighbour such as "a/bc/" does not
// match.
bool AwsScanner::HasPrefix(const std::string& key) const {
  const std::string prefix = WithTrailingSlash(key);
  bool found = false;
  client_.ListObjects(ParentPrefix(prefix.substr(0, prefix.size() - 1)), "/",
                      [&](const s3::ObjectPage& page) {
                        // Keeps a hit from an earlier page when later pages lack the prefix.
                        found = found || std::ranges::count(page.prefixes, prefix) != 0;
                      });
  return found;
}

bool AwsScanner::TestFile(const Path& path) {
  bool found = false;
  std::string ignored;
  Guard("TestFile", ignored, [&] {
    const std::string key = GetKey(path);
    if (!key.empty()) {
      Log(LogLevel::kTrace, "[%s] TestFile path=%s key=%s", Name(), ConvertPath(path).c_str(),
          key.c_str());
    }
    // Lists the whole parent level and picks out the key. The mirror itself has an empty key,
    // which no object can have, so it is not a file.
    found = FindObject(key, ParentPrefix(key)).has_value();
  });
  return found;
}

bool AwsScanner::GetDiskSpace(const Path& /*path*/, std::filesystem::space_info& out,
                              std::string& err) {
  err.clear();
  return Guard("GetDiskSpace", err, [&] {
    std::uint64_t used = 0;
    // With no delimiter nothing is grouped into prefixes, so objects at every depth are added up.
    // The work grows with the number of objects in the bucket, whatever path was given.
    client_.ListObjects("", "", [&](const s3::ObjectPage& page) {
      for (const s3::Object& object : page.objects) used += object.size;
    });
    out.capacity = kNominalCapacity;
    // The condition keeps the unsigned difference from wrapping round; once it fails, both fields
    // keep the values the caller passed in.
    if (used < kNominalCapacity) out.free = out.available = kNominalCapacity - used;
  });
}

// False with an empty `err` means that there is no such object; false with a text means that the
// lookup failed. `size` is untouched in both cases.
bool AwsScanner::GetFileSize(const Path& path, std::uint64_t& size, std::string& err) {
  err.clear();
  std::optional<s3::Object> object;
  Guard("GetFileSize", err, [&] {
    std::string key = GetKey(path);
    // With working files suppressed the object is stored under its final name, so a question about
    // the working name must be translated first.
    if (SuppressesWorkingFiles()) key = WorkingUploads::FinalName(key);
    object = FindObject(key, key);
  });
  if (object) size = object->size;
  return object.has_value();
}

// The prefix merely narrows the listing, and the whole key decides: the prefix "a/b.ts" also lists
// "a/b.ts2". It must be the key itself or its parent prefix, because a key with a further slash
// after the prefix is grouped under a common prefix and not listed as an object.
std::optional<s3::Object> AwsScanner::FindObject(const std::string& key,
                                                 const std::string& prefix) const {
  std::optional<s3::Object> found;
  client_.ListObjects(prefix, "/", [&](const s3::ObjectPage& page) {
    const auto object = std::ranges::find(page.objects, key, &s3::Object::key);
    if (object != page.objects.end()) found = *object;
  });
  return found;
}

}  // namespace qo::archiving
