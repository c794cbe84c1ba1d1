/*
 * Carries out one signed request as a libcurl transfer and judges how it ended. The constructor
 * sets every option and then hands the handle to the shared multi handle, whose driver makes
 * libcurl call back into Send, ReceiveHeadLine and ReceiveBody. The head decides whether the body
 * is streamed to the listener or collected in `answer_`. An exception in a callback is kept there
 * too, and Finish reports it ahead of libcurl's own code. Finish moves the answer out, so it can
 * be called only once.
 */
#include "archiving/s3/attempt.h"

#include <algorithm>
#include <array>

#include "archiving/s3/answers.h"
#include "archiving/s3/head.h"

namespace qo::archiving::s3 {
namespace {

// Several times a page of 1000 keys.
constexpr std::size_t kMaxDocumentSize = 4 << 20;
constexpr long kBufferSize = 128 << 10;
// Slower than this counts as standing still.
constexpr long kMinBytesPerSecond = 128;

constexpr int kTooManyRequests = 429;
constexpr int kInternalServerError = 500;

bool IsConnectionFault(CURLcode code) {
  // Faults of the connection, which may be gone at the next try. Others, such as a certificate
  // that fails verification, would only repeat themselves.
  constexpr std::array kFaults{CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT,
                               CURLE_SSL_CONNECT_ERROR,    CURLE_OPERATION_TIMEDOUT,
                               CURLE_SEND_ERROR,           CURLE_RECV_ERROR,
                               CURLE_GOT_NOTHING,          CURLE_PARTIAL_FILE};
  return std::ranges::find(kFaults, code) != kFaults.end();
}

// A service may quote the request that it refuses.
std::string WithoutCredentials(std::string text, const Settings& settings) {
  constexpr std::string_view kMask = "***";
  for (const std::string& secret : {settings.secret_key, settings.access_key}) {
    // An empty secret would be found at every position and the text would grow without end. Going
    // on behind the mask likewise keeps a secret such as "*" from being found in the mask itself.
    for (auto at = text.find(secret); !secret.empty() && at != std::string::npos;
         at = text.find(secret, at + kMask.size())) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

}  // namespace

// To be called only while an exception is being handled, since a bare `throw` otherwise ends the
// process.
Error CurrentError() {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::exception& error) {
    return {kLocalError, error.what()};
  } catch (...) {
    return {kLocalError, "unknown exception"};
  }
}

Attempt::Attempt(CURLM* multi, const Settings& settings, const Request& request, Listener& listener)
    : multi_(multi), settings_(settings), request_(request), listener_(listener) {
  SetUpConnection();
  SetUpTrust();
  SetUpRequest();
  SetUpBody();
  // Comes last, so that when a setting throws, the multi handle does not yet know the handle that
  // the members then free.
  const CURLMcode code = curl_multi_add_handle(multi_, handle_.get());
  if (code != CURLM_OK) throw std::runtime_error(curl_multi_strerror(code));
}

// The handle has to leave the multi handle before it is freed. The members follow in reverse
// order, so the header list outlives the handle that points to it.
Attempt::~Attempt() { curl_multi_remove_handle(multi_, handle_.get()); }

Attempt::Outcome Attempt::Finish(CURLcode code) {
  Outcome outcome{.answer = std::move(answer_)};
  Answer& answer = outcome.answer;
  // A callback failed. Its error says more than libcurl's code for the abort, and no flag is set,
  // so it does not count as worth retrying.
  if (answer.error) return outcome;

  if (code != CURLE_OK) {
    answer.error = Error("NetworkError", curl_easy_strerror(code));
    outcome.worth_retrying = IsConnectionFault(code);
    outcome.timed_out = code == CURLE_OPERATION_TIMEDOUT;
    // A connection that breaks after a status has arrived is worth a retry, but does not show the
    // service to be down.
    outcome.unavailable = outcome.timed_out || (outcome.worth_retrying && answer.status == 0);
  } else if (const auto error = FindError(answer, answer.body)) {
    answer.error = Error(WithoutCredentials(error->name, settings_),
                         WithoutCredentials(error->what(), settings_));
    // So 429 and 500 are only worth retrying, 503 also marks the service as unavailable, and 404
    // does neither.
    outcome.worth_retrying =
        answer.status >= kInternalServerError || answer.status == kTooManyRequests;
    outcome.unavailable = answer.status > kInternalServerError;
  }
  return outcome;
}

template <class Value>
void Attempt::Set(CURLoption option, Value value) {
  const CURLcode code = curl_easy_setopt(handle_.get(), option, value);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

void Attempt::SetUpConnection() {
  const Patience& patience = settings_.patience;
  const auto stall = request_.slow ? patience.slow_stall : patience.stall;
  // Keeps libcurl from using signals, which would affect the whole host process.
  Set(CURLOPT_NOSIGNAL, 1L);
  Set(CURLOPT_QUICK_EXIT, 1L);  // Otherwise giving up waits for a name lookup that hangs.
  Set(CURLOPT_PROXY, "");       // The host's environment does not reroute recordings.
  Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Set(CURLOPT_TCP_KEEPALIVE, 1L);
  Set(CURLOPT_BUFFERSIZE, kBufferSize);
  Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(patience.connect.count()));
  // Together with the speed limit below, this ends a transfer that stays under 128 bytes a second
  // for the whole stall time. A long transfer that keeps moving has no limit on its total time,
  // unless it is a clean-up.
  Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.count()));
  Set(CURLOPT_LOW_SPEED_LIMIT, kMinBytesPerSecond);
  if (request_.clean_up) {
    const std::chrono::milliseconds limit = patience.clean_up;
    Set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  }
}

void Attempt::SetUpTrust() {
  Set(CURLOPT_SSL_VERIFYPEER, settings_.verify_certificate ? 1L : 0L);
  Set(CURLOPT_SSL_VERIFYHOST, settings_.verify_certificate ? 2L : 0L);
  // Without a bundle of its own, the transfer takes the one that libcurl was built with; if that
  // is missing too, libcurl's defaults stay.
  const char* bundle = settings_.ca_bundle.empty() ? curl_version_info(CURLVERSION_NOW)->cainfo
                                                   : settings_.ca_bundle.c_str();
  if (bundle == nullptr) return;
  // With no directory beside it, libcurl reads the bundle once instead of for every connection.
  Set(CURLOPT_CAINFO, bundle);
  Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
}

void Attempt::SetUpRequest() {
  // libcurl copies the strings that it is given, so the temporaries here and below may go.
  Set(CURLOPT_URL, settings_.address.UrlOf(request_).c_str());
  // Otherwise libcurl would shorten a key such as "a/../b" to "b", which is another object.
  Set(CURLOPT_PATH_AS_IS, 1L);
  Set(CURLOPT_USERAGENT, settings_.user_agent.c_str());
  Set(CURLOPT_AWS_SIGV4, ("aws:amz:" + settings_.address.SigningRegion() + ":s3").c_str());
  Set(CURLOPT_USERNAME, settings_.access_key.c_str());
  Set(CURLOPT_PASSWORD, settings_.secret_key.c_str());

  AddHeader("x-amz-content-sha256: UNSIGNED-PAYLOAD");  // TLS protects the body.
  for (const auto& [name, value] : request_.headers) AddHeader(name + ": " + value);
  // Unlike strings, the list is not copied, so `headers_` has to last as long as the transfer.
  Set(CURLOPT_HTTPHEADER, headers_.get());

  Set(CURLOPT_HEADERFUNCTION, &Callback<&Attempt::ReceiveHeadLine>);
  Set(CURLOPT_HEADERDATA, this);
  Set(CURLOPT_WRITEFUNCTION, &Callback<&Attempt::ReceiveBody>);
  Set(CURLOPT_WRITEDATA, this);
}

void Attempt::SetUpBody() {
  using enum Request::Method;
  // This changes only the verb. A POST is therefore set up as an upload below, and its body passes
  // through Send like that of a PUT.
  if (request_.method == kDelete) Set(CURLOPT_CUSTOMREQUEST, "DELETE");
  if (request_.method == kPost) Set(CURLOPT_CUSTOMREQUEST, "POST");
  if (request_.method != kPut && request_.method != kPost) return;
  Set(CURLOPT_UPLOAD, 1L);
  // Only a file is worth holding back for the go-ahead, which does not come for every request.
  if (!request_.file) Set(CURLOPT_EXPECT_100_TIMEOUT_MS, 1L);
  Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(BodySize()));
  Set(CURLOPT_READFUNCTION, &Callback<&Attempt::Send>);
  Set(CURLOPT_READDATA, this);
  Set(CURLOPT_SEEKFUNCTION, &Rewind);
  Set(CURLOPT_SEEKDATA, this);
}

void Attempt::AddHeader(const std::string& line) {
  curl_slist* const list = curl_slist_append(headers_.get(), line.c_str());
  if (list == nullptr) throw std::bad_alloc();
  // Appending to an existing list returns the same head. Resetting to it would free the list that
  // is still in use.
  if (!headers_) headers_.reset(list);
}

template <std::size_t (Attempt::*Step)(char*, std::size_t)>
std::size_t Attempt::Callback(char* data, std::size_t size, std::size_t count,
                              void* self) noexcept {
  auto& attempt = *static_cast<Attempt*>(self);
  try {
    return (attempt.*Step)(data, size * count);
  } catch (...) {
    attempt.answer_.error = CurrentError();
    return CURL_READFUNC_ABORT;  // To the receiving callbacks, any wrong count is a failure.
  }
}

// libcurl starts over by itself when a reused connection turns out to be closed.
int Attempt::Rewind(void* self, curl_off_t offset, int origin) noexcept {
  // Only a return to the start is supported. Send then begins again at the first byte, and the
  // count passed to OnSent falls back with it.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_FAIL;
  static_cast<Attempt*>(self)->sent_ = 0;
  return CURL_SEEKFUNC_OK;
}

std::size_t Attempt::Send(char* data, std::size_t size) {
  // Limits the piece to what is left: with 262144 of 300000 bytes sent, a buffer of 65536 gets
  // 37856. At the end this returns 0, which tells libcurl that the body is complete.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, BodySize() - sent_));
  if (!request_.file) {
    request_.body.copy(data, size, static_cast<std::size_t>(sent_));
  } else if (request_.file->ReadAt(request_.file_part.offset + sent_, data, size) != size) {
    // The length has already been announced, so a file that has become shorter cannot be sent as a
    // smaller body.
    throw std::runtime_error("the local file cannot be read to its end");
  }
  sent_ += size;
  listener_.OnSent(sent_);
  return size;
}

std::size_t Attempt::ReceiveHeadLine(char* data, std::size_t size) {
  // What follows the head of a success are trailers, which must not change it.
  if (head_complete_) return size;
  const std::string_view line(data, size);
  ReadHeadLine(answer_, line);
  // A blank line counts only once the status is a success, so a head that comes before the final
  // one does not end the reading.
  head_complete_ = answer_.IsSuccess() && (line == "\r\n" || line == "\n");
  if (head_complete_ && request_.streamed) listener_.OnHead(answer_);
  return size;
}

std::size_t Attempt::ReceiveBody(char* data, std::size_t size) {
  // The body of a failure is collected even for a streamed request, so the listener never takes it
  // for data and Finish can read the error in it.
  if (IsStreaming()) {
    listener_.OnData({data, size});
  } else if (answer_.body.size() + size <= kMaxDocumentSize) {
    answer_.body.append(data, size);
  } else {
    throw Error("MalformedAnswer", "the answer is too large");
  }
  return size;
}

std::uint64_t Attempt::BodySize() const {
  return request_.file ? request_.file_part.size : request_.body.size();
}

}  // namespace qo::archiving::s3
