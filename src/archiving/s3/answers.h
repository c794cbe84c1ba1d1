#pragma once

// The documents that the service answers with. None of it is trusted: the Read functions throw an
// Error for a body that is not the document they expect.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archiving/s3/http.h"

namespace qo::archiving::s3 {

struct Object {
  std::string key;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970; 0 when unknown
};

struct ObjectPage {
  std::vector<Object> objects;
  std::vector<std::string> prefixes;
  std::string next_marker;  // empty on the last page
};

struct BucketPage {
  std::vector<std::string> names;
  std::string next_token;  // empty on the last page
};

// The failure that an answer tells of, by its status or by an error inside a success.
[[nodiscard]] std::optional<Error> FindError(const Head& head, std::string_view body);

// Every key and prefix begins with `prefix`, and a further page has a marker other than `marker`.
[[nodiscard]] ObjectPage ReadObjectPage(std::string_view body, const std::string& prefix,
                                        const std::string& marker);
// A further page has a token that none of the pages so far has had.
[[nodiscard]] BucketPage ReadBucketPage(std::string_view body,
                                        const std::set<std::string>& earlier_tokens);
[[nodiscard]] std::string ReadUploadId(std::string_view body);

// For the requests whose status is sent before their work is done: only the document confirms it.
void ReadConfirmation(std::string_view body, const char* root);

}  // namespace qo::archiving::s3
