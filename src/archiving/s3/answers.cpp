/*
 * Turns the XML that the service answers with into pages, ids and errors. FindError looks at an
 * answer as a whole, while each Read function insists on one root element and throws if the
 * content breaks what its caller counts on. The listing readers also check that a further page
 * leads onward, because the client's loops run until the marker or token is empty.
 */
#include "archiving/s3/answers.h"

#include <algorithm>

#include "base/text.h"
#include "base/time.h"
#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace qo::archiving::s3 {
namespace {

using namespace brask::tovak;

constexpr std::size_t kMaxKeyLength = 1024;
constexpr std::string_view kBlanks = " \t\r\n";

[[noreturn]] void Reject(const std::string& why) { throw Error("MalformedAnswer", why); }

// TinyXML trims and condenses the blanks of a text, which would turn one key into another, and its
// switch for that is shared with the host. Character references get through unchanged.
std::string WithBlanksProtected(std::string_view xml) {
  std::string result;
  result.reserve(xml.size());
  while (!xml.empty()) {
    // Each pass takes the text up to the next tag, then the tag itself. "<Key>a b</Key>" becomes
    // "<Key>a&#32;b</Key>", while text made of blanks alone is kept as layout.
    const std::string_view text = xml.substr(0, xml.find('<'));
    const bool is_layout = text.find_first_not_of(kBlanks) == std::string_view::npos;
    for (const char c : text) {
      if (is_layout || kBlanks.find(c) == std::string_view::npos) {
        result += c;
      } else {
        result += Format("&#%d;", c);
      }
    }
    // Without a closing ">", the minimum makes this the end of `xml`, so the rest is taken whole
    // and the loop ends.
    const auto tag_end = std::min(xml.find('>', text.size()), xml.size() - 1) + 1;
    result += xml.substr(text.size(), tag_end - text.size());
    xml.remove_prefix(tag_end);
  }
  return result;
}

// The element returned belongs to `document`, which the caller must therefore keep for as long as
// it reads from it.
const TiXmlElement& Parse(XmlDocument& document, std::string_view body, const char* root) {
  const TiXmlElement* element =
      document.Parse(WithBlanksProtected(body)) ? FirstChild(document.Top(), root) : nullptr;
  if (element == nullptr) Reject(std::string("the answer is no ") + root);
  return *element;
}

// A missing element and an empty one both give "", so callers that need a value have to check for
// it.
std::string Text(const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = FirstChild(parent, name);
  const char* text = child != nullptr ? child->GetText() : nullptr;
  return text != nullptr ? text : "";
}

// From "2025-06-02T10:00:00.000Z".
std::int64_t ReadTime(std::string_view text) {
  // 19 characters reach to the end of the seconds; the fraction and the "Z" are not read. Shorter
  // text counts as an unknown time.
  if (text.size() < 19) return 0;
  const auto field = [text](std::size_t at, std::size_t length) {
    return ParseNumber<int>(text.substr(at, length)).value_or(-1);
  };
  return std::max<std::int64_t>(0, MakeUtcTime(field(0, 4), field(5, 2), field(8, 2), field(11, 2),
                                               field(14, 2), field(17, 2)));
}

std::string ReadKey(const TiXmlElement& parent, const char* name, const std::string& prefix) {
  std::string key = Text(parent, name);
  if (key.empty() || key.size() > kMaxKeyLength || !key.starts_with(prefix)) {
    Reject("the listing holds a key that was not asked for");
  }
  return key;
}

Object ReadObject(const TiXmlElement& contents, const std::string& prefix) {
  const auto size = ParseNumber<std::uint64_t>(Text(contents, "Size"));
  if (!size) Reject("the listing holds an object without a size");
  return {ReadKey(contents, "Key", prefix), *size, ReadTime(Text(contents, "LastModified"))};
}

// Only a listing with a delimiter names the marker; otherwise it is the last entry.
std::string NextMarker(const TiXmlElement& root, const ObjectPage& page) {
  // With the last object "a/k" and the last prefix "a/m/", the marker is "a/m/", the greater of
  // the two. A page without entries gives "", which ReadObjectPage rejects if the page claims to
  // be truncated.
  std::string marker = Text(root, "NextMarker");
  if (!marker.empty()) return marker;
  if (!page.objects.empty()) marker = page.objects.back().key;
  return page.prefixes.empty() ? marker : std::max(marker, page.prefixes.back());
}

// A document of its own, or one of the entries in the answer to a deletion.
std::optional<Error> ReadError(std::string_view body) {
  XmlDocument document;
  // The plain search spares parsing bodies that cannot hold an error.
  if (body.find("<Error") == std::string_view::npos || !document.Parse(body)) return std::nullopt;
  const TiXmlElement* error = FirstChild(document.Top(), "Error");
  if (error == nullptr) error = FirstChild(document.Root(), "Error");
  if (error == nullptr) return std::nullopt;
  const std::string code = Text(*error, "Code");
  const std::string message = Text(*error, "Message");
  return Error(code, message.empty() ? code : message);
}

}  // namespace

std::optional<Error> FindError(const Head& head, std::string_view body) {
  // The body goes first: an error inside a success still counts, and one in a failure says more
  // than the bare status.
  auto error = ReadError(body);
  if (error || head.IsSuccess()) return error;
  return Error("HttpError", Format("HTTP status %d", head.status));
}

ObjectPage ReadObjectPage(std::string_view body, const std::string& prefix,
                          const std::string& marker) {
  XmlDocument document;
  const TiXmlElement& root = Parse(document, body, "ListBucketResult");
  ObjectPage page;
  for (const auto& contents : Children(root, "Contents")) {
    page.objects.push_back(ReadObject(contents, prefix));
  }
  for (const auto& common : Children(root, "CommonPrefixes")) {
    page.prefixes.push_back(ReadKey(common, "Prefix", prefix));
  }
  if (Text(root, "IsTruncated") == "true") {
    page.next_marker = NextMarker(root, page);
    // Markers have to grow in byte order. One that stood still or went back would have the client
    // fetch the same pages over and over.
    if (page.next_marker <= marker) Reject("the listing does not advance");
  }
  return page;
}

BucketPage ReadBucketPage(std::string_view body, const std::set<std::string>& earlier_tokens) {
  XmlDocument document;
  const TiXmlElement& root = Parse(document, body, "ListAllMyBucketsResult");
  BucketPage page{.next_token = Text(root, "ContinuationToken")};
  for (const auto& bucket : Children(FirstChild(root, "Buckets"), "Bucket")) {
    page.names.push_back(Text(bucket, "Name"));
  }
  // The client adds a token only after its page is read and stops at an empty one, so the empty
  // token of a last page passes here.
  if (earlier_tokens.contains(page.next_token)) Reject("the listing does not advance");
  return page;
}

std::string ReadUploadId(std::string_view body) {
  XmlDocument document;
  std::string id = Text(Parse(document, body, "InitiateMultipartUploadResult"), "UploadId");
  if (id.empty()) Reject("the upload was given no id");
  return id;
}

void ReadConfirmation(std::string_view body, const char* root) {
  XmlDocument document;
  // The element is not needed: Parse throws when the root is another one, and that is the whole
  // check.
  Parse(document, body, root);
}

}  // namespace qo::archiving::s3
