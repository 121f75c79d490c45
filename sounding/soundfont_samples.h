#pragma once
// Where a preset's samples lie in its SoundFont file, read from the file's preset tables (its
// pdta list): so that they can be read before the synth asks for them, outside its lock.
//
// A preset's zones name instruments, whose zones name samples; a sample's data is a stretch of
// the file's `smpl` chunk (16-bit points, or compressed bytes in an SF3 file), and for a 24-bit
// SoundFont also of its `sm24` chunk (the low byte of each point).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessivo {

struct FileBytes {
  std::int64_t offset = 0;
  std::int64_t count = 0;
  friend bool operator==(const FileBytes&, const FileBytes&) = default;
};

class SoundFontLayout {
 public:
  // `pdta`: the pdta list's contents, kept by the caller for as long as the layout is used;
  // `smpl` and `sm24`: where those chunks' data lie in the file (count 0 for none). Nothing when
  // the tables are not a SoundFont's.
  static std::optional<SoundFontLayout> Parse(std::span<const std::uint8_t> pdta, FileBytes smpl,
                                              FileBytes sm24);

  // The samples (by index in the file's sample headers) the preset's zones play, sorted, each
  // once; none for a preset the file lacks.
  std::vector<int> SamplesOf(int bank, int program) const;
  // What of the file a synth reads to load these samples, within the sample chunks, the
  // stretches merged where they meet.
  std::vector<FileBytes> BytesOf(std::span<const int> samples) const;

 private:
  struct Table {
    const std::uint8_t* data = nullptr;
    std::size_t records = 0;
    std::size_t size = 0;  // of one record
    const std::uint8_t* At(std::size_t i) const { return data + i * size; }
  };
  Table presets_, preset_bags_, preset_generators_, instruments_, instrument_bags_,
      instrument_generators_, samples_;
  FileBytes smpl_, sm24_;
};

}  // namespace tessivo
