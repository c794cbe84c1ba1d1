// The operations of AwsScanner that change the bucket and wait for it.

#include "archiving/aws_scanner.h"
#include "base/text.h"
#include "host/log.h"

namespace qo::archiving {

using namespace brask::tovak;

// A path with a key needs no request, since a directory is just a prefix of keys and appears with
// its first object. Only the mirror itself, whose key is empty, leads to a request: the bucket is
// created when TestDirectory answers false, which it also does when its own check failed.
bool AwsScanner::CreateDirectories(const Path& path, std::string& err, bool /*skip_permissions*/) {
  return Guard("CreateDirectories", err, [&] {
    if (const std::string key = GetKey(path); !key.empty()) {
      Log(LogLevel::kTrace, "[%s] CreateDirectories key=%s", Name(), key.c_str());
    } else if (!TestDirectory(path)) {
      client_.CreateBucket();
    }
  });
}

bool AwsScanner::SetPermissions(const Path& path, std::filesystem::perms mode,
                                std::string& /*err*/) {
  Log(LogLevel::kError, "[%s] SetPermissions path=%s val=%08X - NOT IMPLEMENTED", Name(),
      path.c_str(), static_cast<unsigned>(mode));
  return true;
}

bool AwsScanner::DeleteDirectory(const Path& path, std::string& err, bool recursive) {
  return Guard(
      "DeleteDirectory", err,
      [&] {
        // A path that working_uploads_ knows as a final name is left alone, and the call still
        // succeeds.
        if (working_uploads_.HasFinalName(path)) return;
        const std::string key = GetKey(path);
        if (recursive) return RemoveTree(WithTrailingSlash(key));
        Log(LogLevel::kTrace, "[%s] DeleteDirectory key=%s", Name(), key.c_str());
        // Without `recursive` this removes at most the one object with exactly this key; objects
        // below it stay.
        RemoveObject(key);
      },
      LocalText::kKept);
}

// Works one level at a time: for "a/" the listing gives objects such as "a/x" and branches such as
// "a/b/", and each branch is a further call. The listing is complete before anything is deleted.
void AwsScanner::RemoveTree(const std::string& prefix) const {
  Log(LogLevel::kTrace, "[%s] DeleteDirectory key=%s", Name(), prefix.c_str());
  std::vector<std::string> keys;
  std::vector<std::string> branches;
  client_.ListObjects(prefix, "/", [&](const s3::ObjectPage& page) {
    for (const s3::Object& object : page.objects) keys.push_back(object.key);
    branches.insert(branches.end(), page.prefixes.begin(), page.prefixes.end());
  });
  for (const std::string& branch : branches) {
    // A branch equal to the prefix would make the recursion endless.
    if (branch != prefix) RemoveTree(branch);
  }
  // This level's objects go last, so an exception from a branch leaves them in place.
  client_.DeleteObjects(keys);
}

// A rename is a copy followed by a deletion, so it is not atomic: when the deletion fails, the
// answer is false and both objects exist. The test for working files sees the last extension
// alone: "clip.workingps" matches, while "clip.workingps.ts" has the extension ".ts" and is
// copied.
bool AwsScanner::RenameFile(const Path& old_path, const Path& new_path, std::string& err) {
  // Such a file was stored under its final name to begin with.
  if (SuppressesWorkingFiles() &&
      old_path.extension().native().find("workingps") != std::string::npos) {
    working_uploads_.Forget(old_path);
    return true;
  }
  bool moved = false;
  const bool copied = Guard("RenameFile", err, [&] {
    const std::string old_key = GetKey(old_path);
    const std::string new_key = GetKey(new_path);
    Log(LogLevel::kTrace, "[%s] RenameFile old=%s new=%s", Name(), old_key.c_str(),
        new_key.c_str());
    // An empty key stands for the bucket. Guard turns the exception into false, with this text in
    // `err`.
    if (new_key.empty()) throw std::invalid_argument("the path names no object");
    client_.CopyObject(old_key, new_key);
    // A service that accepts a copy onto itself would otherwise be left with nothing.
    moved = old_key != new_key;
  });
  return copied && (!moved || RemoveFile(old_path, err));
}

bool AwsScanner::RemoveFile(const Path& path, std::string& err) {
  return Guard(
      "RemoveFile", err,
      [&] {
        const std::string key = GetKey(path);
        Log(LogLevel::kTrace, "[%s] RemoveFile key=%s", Name(), key.c_str());
        RemoveObject(key);
      },
      LocalText::kKept);
}

// An absent object counts as removed: nothing is sent for it and nothing is thrown, so RemoveFile
// can be repeated.
void AwsScanner::RemoveObject(const std::string& key) const {
  if (FindObject(key, key)) client_.DeleteObjects({&key, 1});
}

}  // namespace qo::archiving
