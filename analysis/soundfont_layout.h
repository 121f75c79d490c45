#pragma once
// Where the fields lie in a RIFF file and in the SoundFont 2 form inside one: chunk headers,
// little-endian numbers, the records of the preset and sample tables. Every reader of those
// bytes takes the layout from here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessivo {

namespace riff {

inline constexpr std::size_t kChunkHeaderBytes = 8;  // four-character id, 32-bit size
inline constexpr std::size_t kFormHeaderBytes = 12;  // "RIFF" or "LIST", size, form type
inline constexpr std::size_t kIdBytes = 4;

inline std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// `id` is four characters long.
inline bool HasId(const std::uint8_t* bytes, std::string_view id) {
  return std::memcmp(bytes, id.data(), kIdBytes) == 0;
}

}  // namespace riff

namespace sf2 {

inline constexpr std::string_view kFormType = "sfbk";
inline constexpr std::string_view kSampleList = "sdta";  // holds kSampleData
inline constexpr std::string_view kSampleData = "smpl";
// The preset list's tables of fixed-size records; each ends with a terminal record, which
// closes the last entry's span of zones.
inline constexpr std::string_view kPresetList = "pdta";
inline constexpr std::string_view kPresetHeaders = "phdr";
inline constexpr std::string_view kPresetBags = "pbag";
inline constexpr std::string_view kPresetGenerators = "pgen";
inline constexpr std::string_view kInstrumentHeaders = "inst";
inline constexpr std::string_view kInstrumentBags = "ibag";
inline constexpr std::string_view kInstrumentGenerators = "igen";
inline constexpr std::string_view kSampleHeaders = "shdr";

inline constexpr std::size_t kNameBytes = 20;  // each header's first field

// phdr: name, program, bank, first zone (bag), library, genre, morphology.
inline constexpr std::size_t kPresetHeaderBytes = 38;
inline constexpr std::size_t kPresetProgramAt = kNameBytes;
inline constexpr std::size_t kPresetBankAt = kNameBytes + 2;
inline constexpr std::size_t kPresetBagAt = kNameBytes + 4;

// inst: name, first zone (bag).
inline constexpr std::size_t kInstrumentHeaderBytes = 22;
inline constexpr std::size_t kInstrumentBagAt = kNameBytes;

// pbag, ibag: a zone's first generator, its first modulator.
inline constexpr std::size_t kBagBytes = 4;

// pgen, igen: the generator's kind, its amount.
inline constexpr std::size_t kGeneratorBytes = 4;
inline constexpr std::size_t kGeneratorAmountAt = 2;
inline constexpr unsigned kInstrumentGenerator = 41;
inline constexpr unsigned kKeyRangeGenerator = 43;  // amount: low key, high key
inline constexpr unsigned kSampleIdGenerator = 53;

// shdr: name, start, end, loop start, loop end, rate, key, correction, link, type.
inline constexpr std::size_t kSampleHeaderBytes = 46;
inline constexpr std::size_t kSampleStartAt = kNameBytes;
inline constexpr std::size_t kSampleEndAt = kNameBytes + 4;
inline constexpr std::size_t kSampleTypeAt = 44;
inline constexpr std::uint16_t kRomSample = 0x8000;  // in the synthesizer's ROM, not in the file
inline constexpr std::uint16_t kCompressedSample = 0x10;  // SoundFont 3: offsets count bytes
inline constexpr std::size_t kBytesPerSample = 2;         // in smpl, 16-bit

}  // namespace sf2

}  // namespace tessivo
