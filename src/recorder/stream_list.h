#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>

#include "recorder/record_stream.h"

namespace brask::tovak {

// Owns the record streams, and lists them in the order of their creation. Worker thread only.
class StreamList {
 public:
  explicit StreamList(RecorderServices& services) : services_(services) {}

  auto begin() { return streams_.begin(); }
  auto end() { return streams_.end(); }

  // Both answer null when there is none.
  [[nodiscard]] CRecordStream* Find(StreamId id) const;
  // The stream of that single input, else its encoder's, else its device's sequence.
  [[nodiscard]] CRecordStream* FindRecorderOf(ProviderId provider) const;

  // The stream with that id, created if need be, ready to have its channels counted anew.
  CRecordStream& GetStream(StreamId id, bool close_existing);
  // `system` is the "ID" of a "Devices" element.
  void RemoveSystemStreams(std::uint32_t system, const std::set<StreamId>& kept);

  // Makes every stream choose its drive anew.
  void CloseFiles();

  [[nodiscard]] StreamGauges Gauges() const;
  // The rate at which frames were written since the last call, which was `elapsed` ago.
  [[nodiscard]] double GetRecordingMbps(std::chrono::duration<double> elapsed);

 private:
  CRecordStream* FindInputStream(ProviderId provider) const;

  RecorderServices& services_;
  std::list<CRecordStream> streams_;
  std::unordered_map<StreamId, CRecordStream*, StreamId::Hash> by_id_;
  std::size_t input_streams_ = 0;  // Without any, a frame need not look for one.
};

}  // namespace brask::tovak
