/*
 * Splits a target's address once, in the constructor, into region, host and bucket, from which
 * UrlOf then builds the URL of each request. The ".s3" form is tried before the Wasabi one; an
 * address of neither form leaves host and bucket empty. The bucket moves into the host name only
 * where it can stand there as one label, and otherwise leads the path.
 */
#include "archiving/s3/address.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace qo::archiving::s3 {
namespace {

constexpr auto npos = std::string::npos;
constexpr std::string_view kScheme = "https://";
constexpr std::string_view kTaskSuffix = ":task";

constexpr std::array kRegions{
    "us-east-1",      "us-east-2",      "us-west-1",    "us-west-2",      "eu-west-1",
    "eu-west-2",      "eu-west-3",      "eu-central-1", "ap-southeast-1", "ap-southeast-2",
    "ap-northeast-1", "ap-northeast-2", "sa-east-1",    "ca-central-1",   "ap-south-1",
    "cn-north-1",     "cn-northwest-1", "us-gov-west-1"};

// A bucket may be named after another region than its own, so the name of the service, where the
// address gives one, is searched first.
std::string FindRegion(std::string_view service, std::string_view full_name) {
  for (const std::string_view text : {service, full_name}) {
    for (const char* region : kRegions) {
      if (text.find(region) != npos) return region;
    }
  }
  return {};
}

// Lower case, with slashes, and without a leading "\\" or scheme.
std::string Normalise(const std::string& full_name) {
  std::string path = LowerCase(full_name);
  // Tested before the slashes are turned, since afterwards the leading "\\" would no longer be
  // found. Erasing only at the front is what lets the constructor line `path` up with the address
  // as given.
  if (path.starts_with("\\\\")) {
    path.erase(0, 2);
  } else if (path.starts_with(kScheme)) {
    path.erase(0, kScheme.size());
  }
  std::ranges::replace(path, '\\', '/');
  return path;
}

std::string AwsHost(const std::string& region) {
  // For "cn-north-1" this gives "s3.cn-north-1.amazonaws.com.cn".
  return "s3." + region + "." + std::string(kAwsDomain) + (region.starts_with("cn-") ? ".cn" : "");
}

std::string WasabiBucket(std::string name) {
  while (name.ends_with('/')) name.pop_back();
  if (name.find(kTaskSuffix) != npos) name.resize(name.size() - kTaskSuffix.size());
  return name;
}

// Any other name would lead to a different host, or to one that the certificate does not cover.
bool IsHostLabel(const std::string& name) {
  // 63 is the longest label that DNS allows. A dot fails as well, so a bucket "my.media" goes into
  // the path.
  return name.size() >= 3 && name.size() <= 63 && name.front() != '-' && name.back() != '-' &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == npos;
}

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

Address::Address(const std::string& full_name) {
  const std::string path = Normalise(full_name);
  endpoint = std::string(kScheme) + path;
  // As `path` stands in the address itself, which normalising shortens only at the front.
  const std::string_view original =
      std::string_view(full_name).substr(full_name.size() - path.size());
  if (const auto s3 = path.find(".s3"); s3 != npos) {
    // The search starts behind the bucket: "us-west-2-logs.s3.eu-west-1.amazonaws.com" is in
    // eu-west-1. The host is then built anew from the region, not taken from the address.
    region = FindRegion(original.substr(s3), full_name);
    host = AwsHost(SigningRegion());
    bucket = path.substr(0, s3);
    bucket_in_host = IsHostLabel(bucket);
  } else if (const auto domain = path.find(kWasabiDomain); domain != npos) {
    const auto slash = path.find('/', domain);
    region = FindRegion(original.substr(0, slash), full_name);
    host = path.substr(0, slash);
    if (slash != npos) bucket = WasabiBucket(path.substr(slash + 1));
    // A colon behind the domain, be it of a port or of the task suffix, keeps the bucket in the
    // path.
    bucket_in_host = IsHostLabel(bucket) && path.find(':', domain) == npos;
  } else {
    region = FindRegion(full_name, full_name);
  }
}

std::string Address::SigningRegion() const { return region.empty() ? kDefaultRegion : region; }

std::string Address::UrlOf(const Request& request) const {
  std::string url(kScheme);
  // No key at all addresses the service, while an empty key addresses the bucket itself. With the
  // bucket "my.media", the key "a b/c" ends the URL in "/my.media/a%20b/c".
  if (!request.key) {
    url += host + '/';
  } else if (bucket_in_host) {
    url += bucket + '.' + host + '/' + PercentEncode(*request.key, "/");
  } else {
    url += host + '/' + PercentEncode(bucket);
    if (!request.key->empty()) url += '/' + PercentEncode(*request.key, "/");
  }

  char separator = '?';
  for (const auto& [name, value] : request.query) {
    url += std::exchange(separator, '&') + name + '=' + PercentEncode(value);
  }
  return url;
}

std::string PercentEncode(std::string_view text, std::string_view kept) {
  std::string encoded;
  for (const char c : text) {
    if (IsUnreserved(c) || kept.find(c) != npos) {
      encoded += c;
    } else {
      // The cast keeps bytes above 127 from turning negative where char is signed, so "é" in UTF-8
      // becomes "%C3%A9".
      encoded += brask::tovak::Format("%%%02X", static_cast<unsigned char>(c));
    }
  }
  return encoded;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace qo::archiving::s3
