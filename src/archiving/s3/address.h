#pragma once

#include <string>
#include <string_view>

#include "archiving/s3/http.h"

namespace qo::archiving::s3 {

inline constexpr std::string_view kAwsDomain = "amazonaws.com";
inline constexpr std::string_view kWasabiDomain = "wasabisys.com";
// Signed for when an address names no region that is known here.
inline constexpr const char* kDefaultRegion = "us-east-1";

// Where a bucket is. Two forms are understood, both with or without "https://":
//   BUCKET.s3.REGION.amazonaws.com
//   HOST[:PORT]/BUCKET[:task], where HOST holds the Wasabi domain
struct Address {
  explicit Address(const std::string& full_name);

  [[nodiscard]] std::string SigningRegion() const;
  // libcurl signs a URL as it stands, so this one is in the canonical form of the signature.
  [[nodiscard]] std::string UrlOf(const Request& request) const;

  std::string region;    // empty when none is recognised
  std::string endpoint;  // the whole address, normalised
  std::string bucket;    // empty when the address has neither form
  std::string host;      // of the service, with its port if it has one
  bool bucket_in_host = false;
};

// Percent-encodes all but the unreserved characters and those of `kept`.
[[nodiscard]] std::string PercentEncode(std::string_view text, std::string_view kept = "");

// Changes the letters of ASCII only, whatever the host's locale.
[[nodiscard]] std::string LowerCase(std::string_view text);

}  // namespace qo::archiving::s3
