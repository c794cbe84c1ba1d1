/*
 * Parses the head of an HTTP answer line by line and decides whether the body it announces is the
 * one that was asked for. ReadHeadLine fills a Head; CheckObjectHead then applies the whole-object
 * or the range check to it and turns a mismatch into an Error, while ReadMetadata picks the stored
 * fields out of the same headers. Header names are put in lower case on the way in, and the
 * lookups rely on that.
 */
#include "archiving/s3/head.h"

#include "archiving/s3/address.h"
#include "base/text.h"

namespace qo::archiving::s3 {
namespace {

using brask::tovak::ParseNumber;

constexpr auto npos = std::string_view::npos;
constexpr std::size_t kMaxHeaders = 256;
constexpr int kOk = 200;
constexpr int kPartialContent = 206;

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  return first == npos ? "" : text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

// Removes the text up to and including `separator`, and answers what stood before it.
std::string_view TakeUntil(std::string_view& text, char separator) {
  const std::string_view taken = text.substr(0, text.find(separator));
  // Without a separator `taken` is the whole text, so the cut is capped at its size and leaves
  // `text` empty.
  text.remove_prefix(std::min(taken.size() + 1, text.size()));
  return taken;
}

std::optional<ObjectBody> WholeBody(const Head& head) {
  if (head.status != kOk) return std::nullopt;
  if (LowerCase(head.Header("transfer-encoding")) == "chunked") return ObjectBody{};
  // Without a length, a cut connection would pass for the end.
  const auto length = ParseNumber<std::uint64_t>(head.Header("content-length"));
  return length ? std::optional(ObjectBody{length}) : std::nullopt;
}

// From "bytes FIRST-LAST/TOTAL".
std::optional<ObjectBody> PartialBody(std::string_view content_range, ByteRange wanted) {
  if (TakeUntil(content_range, ' ') != "bytes") return std::nullopt;
  const auto first = ParseNumber<std::uint64_t>(TakeUntil(content_range, '-'));
  const auto last = ParseNumber<std::uint64_t>(TakeUntil(content_range, '/'));
  // An absent `first` also compares unequal and is refused. The service may send less than was
  // wanted, but not start elsewhere or run past the end.
  if (first != wanted.offset || !last || *last < wanted.offset || *last >= wanted.End()) {
    return std::nullopt;
  }
  const bool ends_object = ParseNumber<std::uint64_t>(content_range) == *last + 1;
  // With 100 bytes wanted from offset 100, "bytes 100-149/150" passes as 50 bytes that end the
  // object, but "bytes 100-149/300" is a short answer and is refused.
  if (*last + 1 < wanted.End() && !ends_object) return std::nullopt;
  return ObjectBody{*last + 1 - wanted.offset, ends_object};
}

std::optional<ObjectBody> RangeBody(const Head& head, ByteRange wanted) {
  if (head.status == kPartialContent) return PartialBody(head.Header("content-range"), wanted);
  // A service may send the whole object for a range that covers it.
  const auto whole = WholeBody(head);
  // A chunked body has no size to compare, so it cannot stand in for a range.
  const bool covered = whole && whole->size && wanted.offset == 0 && *whole->size <= wanted.size;
  return covered ? whole : std::nullopt;
}

}  // namespace

void ReadHeadLine(Head& head, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    TakeUntil(line, ' ');
    // Replacing the whole head drops the headers of an interim answer, such as 100 Continue. An
    // unreadable status becomes 0, which is no success.
    head = {.status = ParseNumber<int>(line.substr(0, 3)).value_or(0)};
  } else if (line.find(':') != npos && head.headers.size() < kMaxHeaders) {
    const std::string name = LowerCase(TakeUntil(line, ':'));
    // A repeated header keeps its last value.
    head.headers[name] = Trimmed(line);
  }
}

ObjectBody CheckObjectHead(const Head& head, std::optional<ByteRange> range) {
  const auto body = range ? RangeBody(head, *range) : WholeBody(head);
  if (!body) throw Error("MalformedAnswer", "the answer does not hold the bytes asked for");
  return *body;
}

Fields ReadMetadata(const Head& head) {
  constexpr std::string_view kPrefix = "x-amz-meta-";
  Fields metadata;
  for (const auto& [name, value] : head.headers) {
    if (name.starts_with(kPrefix)) metadata[name.substr(kPrefix.size())] = value;
  }
  return metadata;
}

}  // namespace qo::archiving::s3
