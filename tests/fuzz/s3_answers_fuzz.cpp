// An input is an answer as it comes off the wire: a head, an empty line and a body.

#include <cstdlib>

#include "archiving/s3/answers.h"
#include "archiving/s3/head.h"

namespace {

using namespace qo::archiving::s3;

// Aborts rather than throws, so that Try cannot swallow a failed check.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Leaves the body in `answer`.
Head TakeHead(std::string_view& answer) {
  Head head;
  while (!answer.empty()) {
    // The line keeps its newline. Without one, find gives npos and the minimum takes all that is
    // left; the loop condition keeps size() - 1 from wrapping.
    const auto line = answer.substr(0, std::min(answer.find('\n'), answer.size() - 1) + 1);
    answer.remove_prefix(line.size());
    // The empty line is already removed here, so the body starts right after it. An answer without
    // one leaves an empty body.
    if (line == "\n" || line == "\r\n") break;
    ReadHeadLine(head, line);
  }
  return head;
}

// An Error is the one way to refuse an answer.
template <class Read>
void Try(Read read) {
  // Any other exception escapes and ends the run as a failure.
  try {
    read();
  } catch (const Error&) {
  }
}

// An answer may fall short of the range only where the object ends: 60 bytes for 100 are accepted
// only with `ends_object`.
void CheckRange(const Head& head, ByteRange range) {
  const ObjectBody body = CheckObjectHead(head, range);
  Require(body.size && *body.size <= range.size && (body.size == range.size || body.ends_object));
}

void CheckPage(std::string_view body) {
  const ObjectPage page = ReadObjectPage(body, "2025/", "2025/0");
  for (const Object& object : page.objects) Require(object.key.starts_with("2025/"));
  for (const std::string& prefix : page.prefixes) Require(prefix.starts_with("2025/"));
  // A marker that did not sort after the one given would make a caller that pages through a
  // listing go round in circles.
  Require(page.next_marker.empty() || page.next_marker > "2025/0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  const Head head = TakeHead(body);
  // Outside Try, as are the lines above: reading the head and looking for an error must not throw,
  // whatever the input.
  Require(FindError(head, body) || head.IsSuccess());
  // Each reader has its own Try, so that a refusal by one does not keep the rest from the same
  // answer.
  Try([&] { return ReadMetadata(head); });
  Try([&] { return CheckObjectHead(head, std::nullopt); });
  Try([&] { CheckRange(head, {0, 1978}); });
  Try([&] { CheckRange(head, {4096, 100}); });
  Try([&] { CheckPage(body); });
  Try([&] { return ReadBucketPage(body, {"token"}); });
  Try([&] { Require(!ReadUploadId(body).empty()); });
  Try([&] { ReadConfirmation(body, "DeleteResult"); });
  return 0;
}
