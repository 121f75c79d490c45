#pragma once
// The bank a RIFF MIDI file carries, copied out of the song's file into memory of its own (a
// sealed memfd), which FluidSynth then loads by the name /proc/self/fd/N: a SoundFont through
// the shared reader as every SoundFont, a DLS collection through FluidSynth's own DLS loader.
// Reads from memory never wait for a file system, whatever the song's file sits on.
//
// The bank is read through the shared reader of soundfont_reader.h too, so a song on a mount
// that hangs gives up within the read limit, and a load can be asked to stop.

#include <cstdint>
#include <memory>
#include <string>

#include "riff_midi.h"
#include "soundfont_reader.h"

namespace tessivo {

// The largest bank taken from a song's file.
inline constexpr std::int64_t kMaxEmbeddedBankBytes = std::int64_t{512} << 20;

class EmbeddedBankFile {
 public:
  // The bank of the RIFF MIDI file at `song_path`; null, with `problem` said (in words for the
  // user, after "the bank"), when it has none or one that cannot be used.
  static std::shared_ptr<const EmbeddedBankFile> Read(const std::string& song_path,
                                                      const ReadLimits& limits,
                                                      std::string& problem);
  ~EmbeddedBankFile();
  EmbeddedBankFile(const EmbeddedBankFile&) = delete;
  EmbeddedBankFile& operator=(const EmbeddedBankFile&) = delete;

  // Names the bank's memory in this process (and a child forked from it) while this lives.
  const std::string& Path() const { return path_; }
  EmbeddedBankFormat Format() const { return format_; }
  std::int64_t Size() const { return size_; }

 private:
  EmbeddedBankFile(int fd, EmbeddedBankFormat format, std::int64_t size);

  const int fd_;
  const EmbeddedBankFormat format_;
  const std::int64_t size_;
  const std::string path_;
};

// Whether the file at `song_path` is a RIFF MIDI file that carries a bank (usable or not),
// from its chunk headers; the bank's offset of the song's melodic bank selects in `offset`.
bool CarriesBank(const std::string& song_path, int& offset);

}  // namespace tessivo
