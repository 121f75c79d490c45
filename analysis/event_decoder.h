#pragma once
// The event decoder behind ReadEvent, on a cursor held in locals: it runs once per event,
// millions of times for a large song, so the analysis pass calls it inline and keeps the
// reader's state out of memory between events.

#include <cstdint>
#include <cstring>

#include "smf_format.h"
#include "smf_reader.h"
#include "song_state.h"

namespace tessivo {

struct EventCursor {
  const std::uint8_t* buffer;
  std::int32_t pos;
  std::int32_t size;
  std::uint8_t running_status;
};

// The record of one event; `dirty` counts the bytes that may be non-zero.
struct DecodedEvent {
  std::uint8_t* record;
  std::int32_t length = 0;
  std::int32_t dirty = 0;
  std::uint32_t delta = 0;
};

namespace decoder_detail {

inline bool TwoDataBytes(std::uint8_t status) {
  return smf::DataByteCount(status) == 2;
}
inline bool OneDataByte(std::uint8_t status) {
  return smf::DataByteCount(status) == 1;
}

// Takes a variable-length quantity into the record, the bytes exactly as stored, and then
// that many data bytes. False when the file or the record runs out first.
inline bool TakeLengthAndData(EventCursor& cursor, DecodedEvent& event) {
  std::uint32_t data_length = 0;
  std::uint8_t byte = 0x80;
  while (byte & 0x80) {
    if (cursor.pos >= cursor.size || event.length >= kEventRecordSize) return false;
    byte = cursor.buffer[cursor.pos++];
    event.record[event.length++] = byte;
    data_length = data_length * 128 + (byte & 0x7F);
  }
  if (data_length > static_cast<std::uint32_t>(cursor.size - cursor.pos) ||
      data_length > static_cast<std::uint32_t>(kEventRecordSize - event.length)) {
    return false;
  }
  std::memcpy(event.record + event.length, cursor.buffer + cursor.pos, data_length);
  cursor.pos += static_cast<std::int32_t>(data_length);
  event.length += static_cast<std::int32_t>(data_length);
  return true;
}

}  // namespace decoder_detail

inline std::uint32_t DecodeVarLen(EventCursor& cursor) {
  if (cursor.pos >= cursor.size) return 0;
  std::uint8_t byte = cursor.buffer[cursor.pos++];
  if (!(byte & 0x80)) return byte;
  std::uint32_t value = byte & 0x7F;
  do {
    if (cursor.pos >= cursor.size) return 0;  // a quantity cut off by the end counts as 0
    byte = cursor.buffer[cursor.pos++];
    value = value * 128 + (byte & 0x7F);  // bits beyond 32 are dropped
  } while (byte & 0x80);
  return value;
}

[[gnu::always_inline]] inline int DecodeEvent(EventCursor& cursor, DecodedEvent& event) {
  using namespace decoder_detail;
  // Only the bytes the last event wrote need clearing for the record to read 0 past its end.
  if (event.dirty <= 8) {
    std::memset(event.record, 0, 8);
  } else {
    std::memset(event.record, 0, event.dirty);
  }
  event.length = 0;
  event.delta = DecodeVarLen(cursor);

  const std::uint8_t* buffer = cursor.buffer;
  std::uint8_t* record = event.record;
  auto finish = [&](int result) {
    event.dirty = event.length;
    return result;
  };

  const std::uint8_t running = cursor.running_status;
  if (TwoDataBytes(running)) {
    if (cursor.pos + 1 >= cursor.size) return finish(kReadFailed);
    if (buffer[cursor.pos] < 0x80) {
      record[0] = running;
      record[1] = buffer[cursor.pos];
      record[2] = buffer[cursor.pos + 1];
      cursor.pos += 2;
      event.length = 3;
      return finish(kEventRead);
    }
  } else if (OneDataByte(running)) {
    if (cursor.pos >= cursor.size) return finish(kReadFailed);
    if (buffer[cursor.pos] < 0x80) {
      record[0] = running;
      record[1] = buffer[cursor.pos];
      cursor.pos += 1;
      event.length = 2;
      return finish(kEventRead);
    }
  }

  cursor.running_status = 0;
  if (cursor.pos >= cursor.size) return finish(kReadFailed);
  const std::uint8_t status = buffer[cursor.pos++];
  record[event.length++] = status;

  if (status == 0xFF) {
    if (cursor.pos >= cursor.size) return finish(kReadFailed);
    const std::uint8_t type = buffer[cursor.pos++];
    record[event.length++] = type;
    if (!TakeLengthAndData(cursor, event)) return finish(kReadFailed);
    return finish(type == 0x2F ? kTrackDone : kEventRead);  // 2F: end of track
  }
  if (status < 0x80) return finish(kTrackDone);  // a data byte with no running status to use
  if (TwoDataBytes(status) || OneDataByte(status)) {
    cursor.running_status = status;
    const int data_bytes = TwoDataBytes(status) ? 2 : 1;
    if (cursor.pos + data_bytes > cursor.size) {
      cursor.pos = cursor.size;
      return finish(kReadFailed);
    }
    for (int i = 0; i < data_bytes; ++i) record[event.length++] = buffer[cursor.pos++];
    return finish(kEventRead);
  }
  if (status == 0xF0 || status == 0xF7) {
    // Read by its length, as the file format defines it; scanning for F7 would lose step
    // on long messages and on escapes.
    if (!TakeLengthAndData(cursor, event)) return finish(kReadFailed);
    return finish(kEventRead);
  }
  return finish(kEventRead);  // any other system status stands alone
}

}  // namespace tessivo
