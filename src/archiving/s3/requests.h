#pragma once

// The requests that the scanner needs. Nothing here touches the network.

#include <span>
#include <string>

#include "archiving/s3/address.h"
#include "archiving/s3/http.h"

namespace qo::archiving::s3 {

inline constexpr std::size_t kMaxKeysPerDeletion = 1000;

// An empty prefix, delimiter, marker or token is left out.
[[nodiscard]] Request ListObjects(const std::string& prefix, const std::string& delimiter,
                                  const std::string& marker);
[[nodiscard]] Request ListBuckets(const std::string& token);
[[nodiscard]] Request CreateBucket(const Address& address);

// The whole object when there is no range.
[[nodiscard]] Request GetObject(const std::string& key, std::optional<ByteRange> range);
[[nodiscard]] Request CopyObject(const Address& address, const std::string& from,
                                 const std::string& to);
[[nodiscard]] Request DeleteObjects(std::span<const std::string> keys);

// The headers of an object that is to be stored. Throws for metadata that is no valid header.
[[nodiscard]] Fields ObjectHeaders(const Fields& metadata);

// The caller attaches the file to PutObject and UploadPart. Parts count from 1.
[[nodiscard]] Request PutObject(const std::string& key, const Fields& headers);
[[nodiscard]] Request CreateMultipartUpload(const std::string& key, const Fields& headers);
[[nodiscard]] Request UploadPart(const std::string& key, const std::string& upload_id,
                                 std::size_t number);
[[nodiscard]] Request CompleteMultipartUpload(const std::string& key, const std::string& upload_id,
                                              std::span<const std::string> etags);
[[nodiscard]] Request AbortMultipartUpload(const std::string& key, const std::string& upload_id);

}  // namespace qo::archiving::s3
