/*
 * Looks up frame records by their number in the file, by their ordinal in one stream or by their
 * ordinal in a set of streams, and clip records by number. Every frame lookup ends in Find, which
 * reads the index through `blocks_` or, without an index, takes the scanned record. Stream lookups
 * follow the records' links from a remembered place, while set lookups walk the file order and
 * keep counts of what they passed.
 */
#include "container/reader.h"

namespace brask::tovak::ps {
namespace {

template <class Record>
PsResult ReadRecord(BlockReader& blocks, std::int64_t position, Record& record) {
  const std::uint8_t* const bytes = blocks.Read(position, Record::kSize);
  if (bytes == nullptr) return PsResult::kReadFailed;
  const auto decoded = Record::Decode(bytes);
  if (!decoded) return PsResult::kInvalid;
  record = *decoded;
  return PsResult::kOk;
}

}  // namespace

Reader::Reader(const Recording& recording)
    : recording_(recording),
      blocks_(recording.index, recording.RecordPosition(0),
              recording.ClipPosition(recording.table.clip_count)) {
  for (std::size_t n = 0; n < places_.size(); ++n) {
    // Ordinal 0 of the stream. For a stream without frames the place is never used, as
    // FindInStream turns down every ordinal first.
    places_[n].number = recording.table.streams[n].first_record;
  }
}

PsResult Reader::Find(std::uint32_t number, SPsFrameRecord& record) {
  if (number >= recording_.table.record_count) return PsResult::kInvalid;
  if (recording_.index) return ReadRecord(blocks_, recording_.RecordPosition(number), record);
  record = recording_.scanned[number];
  return PsResult::kOk;
}

// A link that leads into another stream is damaged, and following it further would return foreign
// frames.
PsResult Reader::FindLinked(std::uint16_t stream, std::uint32_t number, SPsFrameRecord& record) {
  const PsResult result = Find(number, record);
  return result == PsResult::kOk && record.stream != stream ? PsResult::kInvalid : result;
}

PsResult Reader::FindInStream(std::uint16_t stream, std::uint32_t ordinal, SPsFrameRecord& record) {
  if (stream >= kPsStreamCount) return PsResult::kInvalid;
  if (ordinal >= recording_.table.streams[stream].count) return PsResult::kInvalid;
  // Only a place whose record was good is kept, so a bad link spoils no later read.
  for (StreamPlace place = places_[stream];;) {
    const PsResult result = FindLinked(stream, place.number, record);
    if (result != PsResult::kOk) return result;
    places_[stream] = place;
    if (place.ordinal == ordinal) return PsResult::kOk;
    // From ordinal 4, a request for 6 takes two `next` links and one for 3 a single `previous`.
    // The record at the kept place is read again first, to get its links.
    place = place.ordinal < ordinal ? StreamPlace{place.ordinal + 1, record.next}
                                    : StreamPlace{place.ordinal - 1, record.previous};
  }
}

PsResult Reader::FindInSet(StreamMask set, std::uint32_t ordinal, SPsFrameRecord& record) {
  if (last_in_set_ && last_in_set_->ordinal == ordinal && last_in_set_->set == set) {
    record = last_in_set_->record;
    return PsResult::kOk;
  }
  // A failed step may stop anywhere, and the counts of what was passed must match the record.
  last_in_set_.reset();
  const PsResult result = StepInSet(set, ordinal, record);
  if (result == PsResult::kOk) last_in_set_ = {set, ordinal, record};
  return result;
}

// Between steps, `passed_in_all_` equals the sum of `passed_` and is the number of the next record
// ahead. Take streams 0, 1, 0, 1 and the set {1}: ordinal 1 walks to record 3 and leaves 4 passed;
// ordinal 0 then walks back to record 1 and leaves 2.
PsResult Reader::StepInSet(StreamMask set, std::uint32_t ordinal, SPsFrameRecord& record) {
  for (std::uint32_t passed = Passed(set);;) {
    const bool forward = passed <= ordinal;
    // Going back implies that a member was passed, so the subtraction cannot wrap. Going forward
    // past the last record ends here with kInvalid.
    const PsResult result = Find(forward ? passed_in_all_ : passed_in_all_ - 1, record);
    if (result != PsResult::kOk) return result;
    const bool member = set.Has(record.stream);
    if (forward) {
      ++passed_in_all_;
      ++passed_[record.stream];
      if (member && passed++ == ordinal) return PsResult::kOk;
    } else {
      // Returns before the counts drop, so the record found stays counted, as it does after a
      // forward step.
      if (member && --passed == ordinal) return PsResult::kOk;
      --passed_in_all_;
      --passed_[record.stream];
    }
  }
}

std::uint32_t Reader::Passed(StreamMask set) const {
  return set.Sum([this](int stream) { return passed_[stream]; });
}

PsResult Reader::FindClip(std::uint32_t number, SPsClipRecord& clip) {
  const SPsIndexHeader& table = recording_.table;
  if (table.clip_record_size != SPsClipRecord::kSize) return PsResult::kInvalid;
  if (number < table.clip_count) return ReadRecord(blocks_, recording_.ClipPosition(number), clip);
  // The number is not reduced by `clip_count`: clips in memory are numbered from 0 too.
  const auto in_memory = recording_.clips.Closed();
  if (number >= in_memory.size()) return PsResult::kInvalid;
  clip = in_memory[number];
  return PsResult::kOk;
}

}  // namespace brask::tovak::ps
