#include "smf_reader.h"

#include <cstring>

#include "song_state.h"

namespace tessivo {
namespace {

constexpr std::uint8_t kMetaStatus = 0xFF;
constexpr std::uint8_t kSysexStatus = 0xF0;
constexpr std::uint8_t kEscapeStatus = 0xF7;
constexpr std::uint8_t kEndOfTrack = 0x2F;

bool TwoDataBytes(std::uint8_t status) {
  const int kind = status >> 4;
  return (kind >= 0x8 && kind <= 0xB) || kind == 0xE || status == 0xF2;
}

bool OneDataByte(std::uint8_t status) {
  const int kind = status >> 4;
  return kind == 0xC || kind == 0xD || status == 0xF3;
}

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Takes a variable-length quantity into the record, the bytes exactly as stored, and
// then that many data bytes. False when the file or the record runs out first.
bool TakeLengthAndData(const std::uint8_t* buffer, std::int32_t& pos, std::int32_t size,
                       std::int32_t& length) {
  std::uint8_t* record = Song.EventRecord.data();
  std::uint32_t data_length = 0;
  std::uint8_t byte = 0x80;
  while (byte & 0x80) {
    if (pos >= size || length >= kEventRecordSize) return false;
    byte = buffer[pos++];
    record[length++] = byte;
    data_length = data_length * 128 + (byte & 0x7F);
  }
  if (data_length > static_cast<std::uint32_t>(size - pos) ||
      data_length > static_cast<std::uint32_t>(kEventRecordSize - length)) {
    return false;
  }
  std::memcpy(record + length, buffer + pos, data_length);
  pos += static_cast<std::int32_t>(data_length);
  length += static_cast<std::int32_t>(data_length);
  return true;
}

}  // namespace

std::uint32_t ReadVarLen() {
  const std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const std::int32_t size = Song.SongSize;
  std::int32_t pos = Song.ReadPos;
  if (pos >= size) return 0;
  std::uint8_t byte = buffer[pos++];
  std::uint32_t value = byte;
  if (byte & 0x80) {
    value = byte & 0x7F;
    do {
      if (pos >= size) {
        Song.ReadPos = pos;
        return 0;  // a quantity cut off by the end of the file counts as 0
      }
      byte = buffer[pos++];
      value = value * 128 + (byte & 0x7F);  // bits beyond 32 are dropped
    } while (byte & 0x80);
  }
  Song.ReadPos = pos;
  return value;
}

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

int ReadEvent() {
  // Only the bytes the last event wrote need clearing for the record to read 0 past its end.
  std::memset(Song.EventRecord.data(), 0, Song.EventRecordDirty);
  Song.EventRecordDirty = 0;
  Song.EventLength = 0;
  Song.DeltaTicks = ReadVarLen();

  const std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const std::int32_t size = Song.SongSize;
  std::int32_t pos = Song.ReadPos;
  std::uint8_t* record = Song.EventRecord.data();
  std::int32_t length = 0;

  // The record's length is written back on every way out, -1 included.
  auto finish = [&](int result) {
    Song.ReadPos = pos;
    Song.EventLength = static_cast<std::uint16_t>(length);
    Song.EventRecordDirty = length;
    return result;
  };

  const std::uint8_t running = Song.RunningStatus;
  if (TwoDataBytes(running)) {
    if (pos + 1 >= size) return finish(kReadFailed);
    if (buffer[pos] < 0x80) {
      record[0] = running;
      record[1] = buffer[pos];
      record[2] = buffer[pos + 1];
      pos += 2;
      length = 3;
      return finish(kEventRead);
    }
  } else if (OneDataByte(running)) {
    if (pos >= size) return finish(kReadFailed);
    if (buffer[pos] < 0x80) {
      record[0] = running;
      record[1] = buffer[pos];
      pos += 1;
      length = 2;
      return finish(kEventRead);
    }
  }

  Song.RunningStatus = 0;
  if (pos >= size) return finish(kReadFailed);
  const std::uint8_t status = buffer[pos++];
  record[length++] = status;

  if (status == kMetaStatus) {
    if (pos >= size) return finish(kReadFailed);
    const std::uint8_t type = buffer[pos++];
    record[length++] = type;
    if (!TakeLengthAndData(buffer, pos, size, length)) return finish(kReadFailed);
    return finish(type == kEndOfTrack ? kTrackDone : kEventRead);
  }
  if (status < 0x80) return finish(kTrackDone);  // a data byte with no running status to use
  if (TwoDataBytes(status) || OneDataByte(status)) {
    Song.RunningStatus = status;
    const int data_bytes = TwoDataBytes(status) ? 2 : 1;
    if (pos + data_bytes > size) {
      pos = size;
      return finish(kReadFailed);
    }
    for (int i = 0; i < data_bytes; ++i) record[length++] = buffer[pos++];
    return finish(kEventRead);
  }
  if (status == kSysexStatus || status == kEscapeStatus) {
    // Read by its length, as the file format defines it; scanning for F7 would lose step
    // on long messages and on escapes.
    if (!TakeLengthAndData(buffer, pos, size, length)) return finish(kReadFailed);
    return finish(kEventRead);
  }
  return finish(kEventRead);  // any other system status stands alone
}

}  // namespace tessivo
