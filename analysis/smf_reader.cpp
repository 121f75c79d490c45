/*
 * Connects the parsers to the song held in Song: each function builds a view or a cursor from
 * Song.ReadPos, runs one parser and stores the position it reached. ReadHeaderChunk comes first,
 * then FindTrackChunk and repeated ReadEvent calls for a track, because each call starts where the
 * one before it stopped.
 */
#include "smf_reader.h"

#include "event_decoder.h"
#include "smf_format.h"

#include <span>

#include "song_state.h"

namespace tessivo {

bool ReadHeaderChunk() {
  const std::span<const std::uint8_t> file(Song.MidiFileBuffer.get(),
                                           static_cast<std::size_t>(Song.SongSize));
  smf::Header header;
  switch (smf::ReadHeader(file, static_cast<std::size_t>(Song.ReadPos), header)) {
    case smf::HeaderResult::kNotMidi:
      Song.AnalysisError = kErrorNotMidi;
      return false;
    case smf::HeaderResult::kTruncated:
      Song.AnalysisError = kErrorHeaderTruncated;
      return false;
    case smf::HeaderResult::kRead:
      break;
  }
  Song.Format = header.format;
  Song.TrackCount = header.track_count;
  Song.Division = header.division;
  Song.ReadPos = static_cast<std::int32_t>(header.end);
  return true;
}

// Too short is decided only at the starting position, when fewer than 8 bytes are left; with 8 to
// 15 left and no "MTrk" there, the result is not found. Either failure leaves ReadPos where it
// was.
bool FindTrackChunk() {
  const std::span<const std::uint8_t> file(Song.MidiFileBuffer.get(),
                                           static_cast<std::size_t>(Song.SongSize));
  std::size_t pos = static_cast<std::size_t>(Song.ReadPos);
  switch (smf::FindTrack(file, pos)) {
    case smf::TrackSearch::kTooShort:
      Song.AnalysisError = kErrorTrackTooShort;
      return false;
    case smf::TrackSearch::kNotFound:
      Song.AnalysisError = kErrorTrackNotFound;
      return false;
    case smf::TrackSearch::kFound:
      break;
  }
  Song.ReadPos = static_cast<std::int32_t>(pos);
  return true;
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
  // The record is Song's own array, and dirty goes in and comes back, so the count of bytes that
  // may be non-zero carries over to the next event.
  DecodedEvent event{.record = Song.EventRecord.data(), .dirty = Song.EventRecordDirty};
  const int result = DecodeEvent(cursor, event);
  // Copied back whatever the result, so a failed read can still change Song.
  Song.ReadPos = cursor.pos;
  Song.RunningStatus = cursor.running_status;
  Song.DeltaTicks = event.delta;
  Song.EventLength = static_cast<std::uint16_t>(event.length);  // 65,536 reads 0
  Song.EventRecordDirty = event.dirty;
  return result;
}

}  // namespace tessivo
