/*
 * Turns a property map into the settings of an S3 client and supplies what the scanner's
 * operations share. Construction validates the properties first and throws before a client exists.
 * After that, GetKey maps each path in the local mirror to an object key, comparing whole path
 * elements, and the operations run their requests inside Guard, which turns exceptions into a log
 * line, an error text and false. Several members read required properties with at(), relying on
 * the check made in the constructor.
 */
#include "archiving/aws_scanner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "archiving/s3/transport.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;

// The log line carries the offending value, the exception just a fixed reason. Passing the line
// through "%s" keeps percent signs in it from being read as formats.
[[noreturn]] void Refuse(const std::string& log_line, const char* reason) {
  Log(LogLevel::kError, "%s", log_line.c_str());
  throw std::invalid_argument(reason);
}

std::string ValueOr(const PropertyMap& properties, const char* key, const char* otherwise) {
  const auto property = properties.find(key);
  return property != properties.end() ? property->second : otherwise;
}

s3::Address ReadAddress(const std::string& full_name) {
  s3::Address address(full_name);
  // A missing region is refused only for names in the AWS domain; other services may go without
  // one. The bucket is required in either case.
  if (address.region.empty() && full_name.find(s3::kAwsDomain) != std::string::npos) {
    Refuse("Invalid S3 path = " + full_name, "required valid s3 path missing");
  }
  if (address.bucket.empty())
    Refuse("Invalid name property = " + full_name, "Invalid name property");
  return address;
}

std::string_view WithoutLeadingSlashes(std::string_view path) {
  // For an empty path or one of slashes alone the search gives npos, and substr would throw; the
  // minimum makes the result empty instead.
  return path.substr(std::min(path.find_first_not_of('/'), path.size()));
}

// Removes the first element from `path`, and answers it.
std::string_view TakeElement(std::string_view& path) {
  // Repeated slashes count as one: "//a//b/c" yields "a" and leaves "b/c". An exhausted path
  // yields an empty element.
  path = WithoutLeadingSlashes(path);
  const std::string_view element = path.substr(0, path.find('/'));
  path = WithoutLeadingSlashes(path.substr(element.size()));
  return element;
}

// What follows `base` in `path`, compared by whole elements; nothing for a path outside it.
std::optional<std::string_view> PartBelow(std::string_view base, std::string_view path) {
  if (base.starts_with('/') != path.starts_with('/')) return std::nullopt;
  for (base = WithoutLeadingSlashes(base); !base.empty();) {
    // With the base "/mnt/s3", "/mnt/s3/2024/a.ts" leaves "2024/a.ts", while "/mnt/s3x/a.ts" fails
    // at "s3x". A path shorter than the base fails too, because its missing element is empty.
    if (TakeElement(base) != TakeElement(path)) return std::nullopt;
  }
  // The answer is a view into the caller's `path`, so that text must outlive it.
  return WithoutLeadingSlashes(path);
}

}  // namespace

std::shared_ptr<IScanner> MakeAwsScanner(const PropertyMap& properties,
                                         const ScannerCallback& callback, const Clock& clock) {
  return std::make_shared<AwsScanner>(properties, callback, clock);
}

// Members are initialised in the order of their declaration, so the settings are ready before the
// client that takes them. The cache depends on the presence of kCacheEnable, not on its value.
AwsScanner::AwsScanner(const PropertyMap& properties, const ScannerCallback& callback,
                       const Clock& clock, s3::Patience patience)
    : IScanner(properties, callback),
      clock_(clock),
      settings_(ReadSettings(patience)),
      cache_(properties.contains(kCacheEnable) ? MakeCache(properties, clock) : nullptr),
      client_(settings_) {}

s3::Settings AwsScanner::ReadSettings(s3::Patience patience) const {
  // Comes ahead of the at() calls below, which throw for a missing key.
  if (!CheckRequiredProperties({kFullName, kFullyMountedPath, kUserName, kPassword})) {
    Refuse("Required property missing", "required property missing");
  }
  const PropertyMap& properties = GetProperties();
  const char* const ca_bundle = std::getenv("AWS_CA_BUNDLE");
  // Certificates are verified when kVerifySSL is absent or exactly "true". An unset AWS_CA_BUNDLE
  // becomes an empty string, since a string cannot be built from a null pointer.
  s3::Settings settings{
      .address = ReadAddress(properties.at(kFullName)),
      .access_key = properties.at(kUserName),
      .secret_key = properties.at(kPassword),
      .user_agent = "Quorvane/" + ValueOr(properties, kBuildVersion, " ") + "/Harrowgate",
      .verify_certificate = ValueOr(properties, kVerifySSL, "true") == "true",
      .ca_bundle = ca_bundle != nullptr ? ca_bundle : "",
      .patience = patience};
  if (settings.access_key.empty()) Refuse("Invalid empty user property", "Invalid user property");
  if (settings.secret_key.empty()) {
    Refuse("Invalid empty password property", "Invalid password property");
  }
  return settings;
}

bool AwsScanner::GetBasePath(std::string& out) const {
  out = BasePath();
  return true;
}

bool AwsScanner::GetFullName(std::string& out) const {
  out = Name();
  return true;
}

std::string AwsScanner::GetKey(const Path& path) const {
  const std::string converted = ConvertPath(path);
  // `converted` has a name because the view points into it until the copy is made.
  return std::string(PartBelow(BasePath(), converted).value_or(converted));
}

bool AwsScanner::IsInBasePath(const Path& path) const {
  // Tests the parent, so the mirror "/mnt/s3" is not inside itself, but "/mnt/s3/a.ts" is.
  return PartBelow(BasePath(), path.parent_path().native()).has_value();
}

// A property missing from `other` counts as equal, so an empty map matches this scanner.
bool AwsScanner::IsSameTarget(const PropertyMap& other) const {
  return std::ranges::all_of(std::array{kFullName, kUserName, kPassword}, [&](const char* key) {
    return !other.contains(key) || other.at(key) == GetProperties().at(key);
  });
}

void AwsScanner::StopRequests() { client_.GetTransport()->Stop(); }

std::uint64_t AwsScanner::CountOutages() const { return client_.GetTransport()->CountOutages(); }

std::string AwsScanner::BasePath() const {
  return ConvertPath(GetProperties().at(kFullyMountedPath));
}

bool AwsScanner::SuppressesWorkingFiles() const {
  // Presence alone counts; the value is not looked at.
  return GetProperties().contains(kSuppressWorkingFiles);
}

// Success leaves `err` as it was, which is why some callers clear it beforehand. With kKept, a
// failure other than s3::Error still answers false and is logged, but `err` keeps its old text.
// What does not derive from either caught type passes through.
bool AwsScanner::Guard(const char* operation, std::string& err, const std::function<void()>& work,
                       LocalText local) const {
  try {
    work();
    return true;
  } catch (const s3::Error& error) {
    Log(LogLevel::kError, "[%s] %s, %s error: %s %s", Name(), operation, error.request,
        error.name.c_str(), error.what());
    err = error.what();
  } catch (const std::exception& error) {
    Log(LogLevel::kError, "[%s] %s error: %s", Name(), operation, error.what());
    if (local == LocalText::kDescribed) err = error.what();
  }
  return false;
}

}  // namespace qo::archiving
