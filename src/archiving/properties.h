#pragma once

#include <map>
#include <string>

namespace qo::archiving {

// Describes one archive target. Numbers are written in decimal.
using PropertyMap = std::map<std::string, std::string>;

// The target's address; it opens the target's log lines.
inline constexpr const char* kFullName = "FullName";
// The credentials. They are never logged.
inline constexpr const char* kUserName = "UserName";
inline constexpr const char* kPassword = "Password";
// The local directory under which the target's recordings appear.
inline constexpr const char* kFullyMountedPath = "FullyMountedPath";
// 1, 2 or 3: a directory tree. 5 or 7: an object store.
inline constexpr const char* kType = "Type";
// When present, a working file is stored under the name that it will have when it is finished.
inline constexpr const char* kSuppressWorkingFiles = "SuppressWorkingFiles";
// When present, downloads are kept within the two limits below.
inline constexpr const char* kCacheEnable = "CacheEnable";
inline constexpr const char* kCacheSizeGigabytes = "CacheSizeGigabytes";
inline constexpr const char* kCacheRetentionSeconds = "CacheRetentionSeconds";
// Any value but "true" turns the verification of certificates off.
inline constexpr const char* kVerifySSL = "VerifySSL";
// Goes into the user agent.
inline constexpr const char* kBuildVersion = "BuildVersion";

// Reserved.
inline constexpr const char* kMultipart = "Multipart";
inline constexpr const char* kDirection = "Direction";
inline constexpr const char* kRegion = "Region";

// The one key of the map that a ScannerCallback receives, and its three values.
inline constexpr const char* kResult = "Result";
inline constexpr const char* kStatus = "Status";
inline constexpr const char* kProgress = "Progress";
inline constexpr const char* kError = "Error";

}  // namespace qo::archiving
