#include "recorder/stream_list.h"

#include "host/log.h"

namespace brask::tovak {

CRecordStream* StreamList::Find(StreamId id) const {
  const auto entry = by_id_.find(id);
  return entry != by_id_.end() ? entry->second : nullptr;
}

CRecordStream* StreamList::FindRecorderOf(ProviderId provider) const {
  const auto device = DeviceKey::Of(provider);
  if (CRecordStream* stream = FindInputStream(provider)) return stream;
  if (CRecordStream* stream = Find(StreamId::ForEncoder(device, provider.Encoder()))) return stream;
  return Find(StreamId::ForSequence(device));
}

CRecordStream* StreamList::FindInputStream(ProviderId provider) const {
  if (input_streams_ == 0 || provider == ProviderId{}) return nullptr;
  if (CRecordStream* stream = Find(StreamId::ForInput(provider))) return stream;
  if (!provider.IsAudio()) return nullptr;
  CRecordStream* stream = Find(StreamId::ForInput(provider.VideoPartner()));
  return stream != nullptr && stream->links.audio_linked ? stream : nullptr;
}

CRecordStream& StreamList::GetStream(StreamId id, bool close_existing) {
  if (CRecordStream* stream = Find(id)) {
    if (close_existing) stream->CloseFile();
    stream->links.configured_channels = 0;
    return *stream;
  }
  CRecordStream& stream = streams_.emplace_back(id, services_);
  by_id_[id] = &stream;
  if (!id.IsEncoder()) ++input_streams_;
  Log(LogLevel::kInfo, "created record stream %08X", id.Value());
  return stream;
}

void StreamList::RemoveSystemStreams(std::uint32_t system, const std::set<StreamId>& kept) {
  // Stream ids leave out the bits of a "Devices" ID beside the system's.
  const std::uint32_t own = StreamId(system).System();
  for (auto stream = streams_.begin(); stream != streams_.end();) {
    const StreamId id = stream->Id();
    if (id.System() != own || kept.contains(id)) {
      ++stream;
      continue;
    }
    by_id_.erase(id);
    if (!id.IsEncoder()) --input_streams_;
    stream = streams_.erase(stream);
    Log(LogLevel::kInfo, "deleted record stream %08X", id.Value());
  }
}

void StreamList::CloseFiles() {
  for (CRecordStream& stream : streams_) stream.CloseFile();
}

StreamGauges StreamList::Gauges() const {
  StreamGauges gauges;
  for (const CRecordStream& stream : streams_) stream.Count(gauges);
  return gauges;
}

double StreamList::GetRecordingMbps(std::chrono::duration<double> elapsed) {
  double bytes = 0;
  for (CRecordStream& stream : streams_) bytes += stream.TakeWrittenBytes();
  return bytes / kBytesPerMegabit / elapsed.count();
}

}  // namespace brask::tovak
