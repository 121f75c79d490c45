/* The least a program can do with a MIDI file: read it whole and decode the delta time and
 * status of every event. Whole-process timings of tessivo-scan are taken against it. */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Reads a whole file into memory, walks its track chunks event by event and prints the event count
   and the sum of delta times. The read position is shared: decode sets it to the first track and
   varlen advances it as it consumes bytes. main calls decode only once the full size has been
   read. */
static size_t pos;

static uint32_t varlen(const uint8_t* data, size_t size) {
  uint32_t value = 0;
  uint8_t byte = 0x80;
  while ((byte & 0x80) && pos < size) {
    byte = data[pos++];
    value = value << 7 | (byte & 0x7F);
  }
  return value;
}

/* ticks adds up the deltas of all tracks, so it is not the song's length. Printing it keeps the
   decoded values in use. */
static size_t decode(const uint8_t* data, size_t size, uint64_t* ticks) {
  size_t events = 0;
  pos = 14;
  while (pos + 8 <= size) {
    const size_t end = pos + 8 +
                       ((size_t)data[pos + 4] << 24 | (size_t)data[pos + 5] << 16 |
                        (size_t)data[pos + 6] << 8 | data[pos + 7]);
    pos += 8;
    uint8_t running = 0;
    while (pos < end && pos < size) {
      *ticks += varlen(data, size);
      uint8_t status = data[pos];
      if (status & 0x80) {
        ++pos;
        /* Only channel statuses are remembered for later events that omit theirs. */
        if (status < 0xF0) running = status;
      } else {
        status = running;
      }
      ++events;
      if (status == 0xFF) {
        ++pos;
        pos += varlen(data, size);
      } else if (status == 0xF0 || status == 0xF7) {
        pos += varlen(data, size);
      } else {
        const int kind = status >> 4;
        pos += (kind == 0xC || kind == 0xD) ? 1 : 2;
      }
    }
    /* Moves on by the chunk's stated length, even if the last event ended elsewhere. */
    pos = end;
  }
  return events;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: minimal_decoder FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t size = (size_t)info.st_size;
  /* An empty file still gets one byte, so a null pointer can only mean that memory ran out. */
  uint8_t* data = malloc(size ? size : 1);
  size_t total = 0;
  /* read may return less than asked for, so it repeats until the size is reached. */
  while (data && total < size) {
    const ssize_t got = read(fd, data + total, size - total);
    /* An error or an early end leaves total short, which the check after close reports. */
    if (got <= 0) break;
    total += (size_t)got;
  }
  close(fd);
  if (!data || total != size) {
    fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  uint64_t ticks = 0;
  const size_t events = decode(data, size, &ticks);
  printf("%zu events, %llu ticks\n", events, (unsigned long long)ticks);
  free(data);
  return 0;
}
