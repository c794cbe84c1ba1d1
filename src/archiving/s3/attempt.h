#pragma once

#include <curl/curl.h>

#include <memory>

#include "archiving/s3/http.h"
#include "archiving/s3/settings.h"

namespace qo::archiving::s3 {

// One try at a request: a libcurl transfer, which `multi` drives for as long as this lives.
class Attempt {
 public:
  struct Outcome {
    Answer answer;
    bool worth_retrying = false;
    bool timed_out = false;
    // The failure is that of the service as a whole rather than of this one request.
    bool unavailable = false;
  };

  // All four must outlive it.
  Attempt(CURLM* multi, const Settings& settings, const Request& request, Listener& listener);
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;
  ~Attempt();

  [[nodiscard]] bool Is(const CURL* handle) const { return handle == handle_.get(); }

  // Once libcurl has ended the transfer with `code`.
  [[nodiscard]] Outcome Finish(CURLcode code);

 private:
  template <class Value>
  void Set(CURLoption option, Value value);
  void SetUpConnection();
  void SetUpTrust();
  void SetUpRequest();
  void SetUpBody();
  void AddHeader(const std::string& line);

  // Calls `Step` for libcurl, through which no exception may pass.
  template <std::size_t (Attempt::*Step)(char*, std::size_t)>
  static std::size_t Callback(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int Rewind(void* self, curl_off_t offset, int origin) noexcept;
  std::size_t Send(char* data, std::size_t size);
  std::size_t ReceiveHeadLine(char* data, std::size_t size);
  std::size_t ReceiveBody(char* data, std::size_t size);

  [[nodiscard]] bool IsStreaming() const { return request_.streamed && answer_.IsSuccess(); }
  [[nodiscard]] std::uint64_t BodySize() const;

  CURLM* const multi_;
  const Settings& settings_;
  const Request& request_;
  Listener& listener_;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_{nullptr,
                                                                       curl_slist_free_all};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_{curl_easy_init(), curl_easy_cleanup};
  std::uint64_t sent_ = 0;
  bool head_complete_ = false;
  Answer answer_;
};

// The exception that is being handled, as an Error.
[[nodiscard]] Error CurrentError();

}  // namespace qo::archiving::s3
