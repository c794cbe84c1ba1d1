/*
 * Builds the S3 requests as plain values: method, key, query, headers and, where needed, an XML
 * body. Small helpers escape text for XML, and check or trim it for headers. A multipart upload
 * goes from CreateMultipartUpload over one UploadPart per part to CompleteMultipartUpload with the
 * collected ETags, or ends with AbortMultipartUpload; the upload id ties these together. The
 * functions share no state.
 */
#include "archiving/s3/requests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.h"

namespace qo::archiving::s3 {
namespace {

using Method = Request::Method;

constexpr const char* kXmlType = "application/xml";

// Where char is signed, the bytes of a multi-byte UTF-8 character are negative; the first test
// keeps them from passing for control characters.
bool IsControl(char c) { return c >= 0 && c < ' '; }

// RFC 9110: the characters of a token, which is what the name of a header is.
bool IsTokenCharacter(char c) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kMarks.find(c) != std::string_view::npos;
}

// The whitespace around a header's value is not part of it. Within it, the signature would not
// match the service's over a tab, and a service refuses other control characters.
std::optional<std::string> HeaderValue(const std::string& text) {
  constexpr const char* kWhitespace = " \t";
  const auto first = text.find_first_not_of(kWhitespace);
  // Blank text is valid and gives an empty value, unlike text that cannot be sent, which gives
  // nullopt.
  if (first == std::string::npos) return "";
  std::string value = text.substr(first, text.find_last_not_of(kWhitespace) + 1 - first);
  if (std::ranges::any_of(value, [](char c) { return IsControl(c) || c == '\x7f'; })) {
    return std::nullopt;
  }
  return value;
}

// Not TinyXML's printer, which would pass a literal "&#x41;" in a key on as an "A".
std::string Element(const std::string& name, std::string_view text) {
  std::string element = '<' + name + '>';
  for (const char c : text) {
    if (c == '&' || c == '<' || c == '>' || IsControl(c)) {
      // A numeric reference keeps the character through the service's XML parser: "a&b" becomes
      // "a&#38;b", and a line feed becomes "&#10;", which is not subject to line-end
      // normalisation.
      element += brask::tovak::Format("&#%d;", c);
    } else {
      element += c;
    }
  }
  return element + "</" + name + '>';
}

// Inserts `content` as it stands, so text must have gone through Element before.
std::string Document(const std::string& root, const std::string& content) {
  return '<' + root + R"( xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)" + content + "</" +
         root + '>';
}

std::string Base64Md5(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  // Base64 turns three bytes into four characters, and EVP_EncodeBlock adds a NUL. Twice the
  // largest digest has room for both.
  std::array<unsigned char, 2 * EVP_MAX_MD_SIZE> text{};
  const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(size));
  // The length leaves out the NUL. The 16 bytes of an MD5 digest give 24 characters.
  return {text.begin(), text.begin() + length};
}

// Only for parameters that mean nothing when empty. "delete" and "uploads" must not pass through
// here, since their bare presence selects the operation.
Fields WithoutEmptyValues(Fields fields) {
  std::erase_if(fields, [](const auto& field) { return field.second.empty(); });
  return fields;
}

}  // namespace

Request ListObjects(const std::string& prefix, const std::string& delimiter,
                    const std::string& marker) {
  return {.name = "ListObjects",
          .query = WithoutEmptyValues(
              {{"delimiter", delimiter}, {"marker", marker}, {"prefix", prefix}})};
}

// The absent key addresses the account; an empty one would address the bucket.
Request ListBuckets(const std::string& token) {
  return {.name = "GetBuckets",
          .key = std::nullopt,
          .query = WithoutEmptyValues({{"continuation-token", token}})};
}

Request CreateBucket(const Address& address) {
  Request request{.name = "CreateBucket", .method = Method::kPut, .slow = true};
  // AWS refuses a constraint that names its default region.
  if (address.SigningRegion() != kDefaultRegion) {
    request.headers = {{"content-type", kXmlType}};
    request.body =
        Document("CreateBucketConfiguration", Element("LocationConstraint", address.region));
  }
  return request;
}

Request GetObject(const std::string& key, std::optional<ByteRange> range) {
  Request request{.name = "GetObject", .key = key, .streamed = true};
  // HTTP ranges include their last byte, hence the End() - 1: offset 100 and size 50 give
  // "bytes=100-149". The range must hold at least one byte, as an empty one has no such form.
  if (range) {
    request.headers["range"] =
        "bytes=" + std::to_string(range->offset) + '-' + std::to_string(range->End() - 1);
  }
  return request;
}

// A copy is a PUT to the new key without a body: the header names the source, and the service
// moves the data itself. Both keys lie in the bucket of `address`.
Request CopyObject(const Address& address, const std::string& from, const std::string& to) {
  return {.name = "PutObject",
          .method = Method::kPut,
          .key = to,
          .headers = {{"x-amz-copy-source", PercentEncode(address.bucket + '/' + from, "/")}},
          .slow = true};
}

// Takes at most kMaxKeysPerDeletion keys; the caller has to split longer lists, as nothing is
// checked here.
Request DeleteObjects(std::span<const std::string> keys) {
  // In quiet mode the service lists only the keys it failed to delete.
  std::string objects = Element("Quiet", "true");
  for (const std::string& key : keys) objects += "<Object>" + Element("Key", key) + "</Object>";
  const std::string body = Document("Delete", objects);
  // The checksum must cover exactly the bytes that are sent, so the body is finished first and
  // then used for both.
  return {.name = "DeleteObjects",
          .method = Method::kPost,
          .query = {{"delete", ""}},
          .headers = {{"content-md5", Base64Md5(body)}, {"content-type", kXmlType}},
          .body = body,
          .slow = true};
}

Fields ObjectHeaders(const Fields& metadata) {
  Fields headers{{"content-type", "application/octet-stream"}};
  for (const auto& [name, text] : metadata) {
    auto value = HeaderValue(text);
    // One bad entry fails the whole set, so no object is stored with part of its metadata missing.
    if (name.empty() || !std::ranges::all_of(name, IsTokenCharacter) || !value) {
      throw std::invalid_argument("metadata cannot be sent as a header");
    }
    // libcurl would send a blank header, given as "name;", but not sign it as the service does.
    if (value->empty()) continue;
    // Names that differ only in case fall together here. The map yields capitals first, so of
    // "Color" and "color" the value of the latter stays.
    headers["x-amz-meta-" + LowerCase(name)] = std::move(*value);
  }
  return headers;
}

Request PutObject(const std::string& key, const Fields& headers) {
  return {
      .name = "PutObject", .method = Method::kPut, .key = key, .headers = headers, .slow = true};
}

Request CreateMultipartUpload(const std::string& key, const Fields& headers) {
  return {.name = "CreateMultipartUpload",
          .method = Method::kPost,
          .key = key,
          .query = {{"uploads", ""}},
          .headers = headers};
}

// `number` is the part's place in the finished object, whatever the order in which the parts are
// sent.
Request UploadPart(const std::string& key, const std::string& upload_id, std::size_t number) {
  return {.name = "UploadPart",
          .method = Method::kPut,
          .key = key,
          .query = {{"partNumber", std::to_string(number)}, {"uploadId", upload_id}},
          .slow = true};
}

// The position in `etags` gives the part number: etags[0] belongs to part 1. The caller must
// therefore store each ETag by its part, not in the order in which uploads finish.
Request CompleteMultipartUpload(const std::string& key, const std::string& upload_id,
                                std::span<const std::string> etags) {
  std::string parts;
  for (std::size_t n = 0; n < etags.size(); ++n) {
    parts += "<Part>" + Element("PartNumber", std::to_string(n + 1)) + Element("ETag", etags[n]) +
             "</Part>";
  }
  return {.name = "CompleteMultipartUpload",
          .method = Method::kPost,
          .key = key,
          .query = {{"uploadId", upload_id}},
          .headers = {{"content-type", kXmlType}},
          .body = Document("CompleteMultipartUpload", parts),
          .slow = true};
}

Request AbortMultipartUpload(const std::string& key, const std::string& upload_id) {
  return {.name = "AbortMultipartUpload",
          .method = Method::kDelete,
          .key = key,
          .query = {{"uploadId", upload_id}}};
}

}  // namespace qo::archiving::s3
