#include "smf_reader.h"

#include "event_decoder.h"

#include <cstring>

#include "song_state.h"

namespace tessivo {
namespace {

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool ReadHeaderChunk() {
  const std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const std::int64_t size = Song.SongSize;
  const std::int64_t pos = Song.ReadPos;
  if (pos + 8 > size) {
    Song.AnalysisError = kErrorHeaderTruncated;
    return false;
  }
  const std::uint8_t* chunk = buffer + pos;
  if (std::memcmp(chunk, "MThd", 4) != 0) {
    Song.AnalysisError = kErrorNotMidi;
    return false;
  }
  const std::uint32_t length = BigEndian(chunk + 4, 4);
  if (pos + 8 + length > size) {
    Song.AnalysisError = kErrorHeaderTruncated;
    return false;
  }
  // A header shorter than six bytes leaves the fields it lacks at 0.
  const std::uint8_t* data = chunk + 8;
  Song.Format = length >= 2 ? BigEndian(data, 2) : 0;
  Song.TrackCount = length >= 4 ? BigEndian(data + 2, 2) : 0;
  Song.Division = length >= 6 ? BigEndian(data + 4, 2) : 0;
  Song.ReadPos = static_cast<std::int32_t>(pos + 8 + length);
  return true;
}

bool FindTrackChunk() {
  const std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const std::int64_t size = Song.SongSize;
  // One byte at a time, so that stray bytes after a track's end are skipped.
  for (std::int64_t pos = Song.ReadPos;; ++pos) {
    if (pos + 8 > size) {
      Song.AnalysisError = kErrorTrackTooShort;
      return false;
    }
    if (std::memcmp(buffer + pos, "MTrk", 4) == 0) {
      Song.ReadPos = static_cast<std::int32_t>(pos + 8);  // the chunk length is not used
      return true;
    }
    if (pos + 16 > size) {
      Song.AnalysisError = kErrorTrackNotFound;
      return false;
    }
  }
}

namespace {

EventCursor CursorFromSong() {
  return {Song.MidiFileBuffer.get(), Song.ReadPos, Song.SongSize, Song.RunningStatus};
}

}  // namespace

std::uint32_t ReadVarLen() {
  EventCursor cursor = CursorFromSong();
  const std::uint32_t value = DecodeVarLen(cursor);
  Song.ReadPos = cursor.pos;
  return value;
}

int ReadEvent() {
  EventCursor cursor = CursorFromSong();
  DecodedEvent event{.record = Song.EventRecord.data(), .dirty = Song.EventRecordDirty};
  const int result = DecodeEvent(cursor, event);
  Song.ReadPos = cursor.pos;
  Song.RunningStatus = cursor.running_status;
  Song.DeltaTicks = event.delta;
  Song.EventLength = static_cast<std::uint16_t>(event.length);  // 65,536 reads 0
  Song.EventRecordDirty = event.dirty;
  return result;
}

}  // namespace tessivo
