#pragma once
// Tiny SoundFont 2 files for tests: named presets at chosen banks and programs, each with an
// instrument of its own over one short shared sample, or over a sample of its own. Enough for
// a synthesizer to load the file and select its presets.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tessivo::testing {

enum class Sf2Samples {
  kShared,        // one sample for every instrument
  kOnePerPreset,  // each instrument its own: a preset's samples load only with it
};

struct Sf2KeyRange {
  int low = 0;
  int high = 127;
};

struct Sf2Preset {
  std::string name;  // up to 19 characters
  int bank = 0;      // 128 holds the drum kits
  int program = 0;
  // The key ranges of its instrument's zones, one zone each; empty: one zone over every key.
  std::vector<Sf2KeyRange> keys = {};
  // Its sample loops for as long as a note is held (else it plays once, a few milliseconds).
  bool looped = false;
};

namespace sf2_detail {

using Bytes = std::vector<std::uint8_t>;

inline void Word(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Dword(Bytes& out, std::uint32_t value) {
  Word(out, value & 0xFFFF);
  Word(out, value >> 16);
}
inline void Name(Bytes& out, std::string_view name) {
  for (std::size_t i = 0; i < 20; ++i) out.push_back(i < name.size() && i < 19 ? name[i] : 0);
}
inline void Zeros(Bytes& out, std::size_t count) {
  out.insert(out.end(), count, 0);
}
inline void Tag(Bytes& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}
// A RIFF chunk: its tag, its little-endian size, its data, padded to an even size.
inline Bytes Chunk(std::string_view tag, const Bytes& data) {
  Bytes out;
  Tag(out, tag);
  Dword(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}
inline Bytes List(std::string_view type, std::initializer_list<Bytes> chunks) {
  Bytes data;
  Tag(data, type);
  for (const Bytes& chunk : chunks) data.insert(data.end(), chunk.begin(), chunk.end());
  return Chunk("LIST", data);
}

inline constexpr std::uint16_t kInstrumentGenerator = 41;
inline constexpr std::uint16_t kKeyRangeGenerator = 43;
inline constexpr std::uint16_t kSampleModesGenerator = 54;
inline constexpr std::uint16_t kSampleIdGenerator = 53;
inline constexpr std::uint32_t kSamplePoints = 64;
inline constexpr std::uint32_t kSampleGuardPoints = 46;  // zeros after every sample
inline constexpr std::uint16_t kMonoSample = 1;

}  // namespace sf2_detail

// The whole file: the INFO list, one sample, and the preset, instrument and sample headers,
// each table closed by its terminal record.
inline std::vector<std::uint8_t> Sf2File(const std::vector<Sf2Preset>& presets,
                                         Sf2Samples kind = Sf2Samples::kShared) {
  using namespace sf2_detail;
  Bytes version;
  Word(version, 2);
  Word(version, 1);
  const Bytes engine{'E', 'M', 'U', '8', '0', '0', '0', 0};
  const Bytes name{'t', 'e', 's', 't', 0, 0};

  Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  const auto count = static_cast<std::uint16_t>(presets.size());
  const std::uint16_t sample_count = kind == Sf2Samples::kShared ? 1 : count;
  Bytes samples;
  for (std::uint16_t sample = 0; sample < sample_count; ++sample) {
    for (std::uint32_t i = 0; i < kSamplePoints; ++i) Word(samples, (i % 16) * 1000);
    Zeros(samples, kSampleGuardPoints * 2);
  }
  std::uint16_t instrument_zones = 0, instrument_generators = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    Name(phdr, presets[i].name);
    Word(phdr, presets[i].program);
    Word(phdr, presets[i].bank);
    Word(phdr, i);  // its one zone
    Zeros(phdr, 12);
    Word(pbag, i);  // its one generator: the instrument
    Word(pbag, 0);
    Word(pgen, kInstrumentGenerator);
    Word(pgen, i);
    Name(inst, presets[i].name);
    Word(inst, instrument_zones);
    const std::vector<Sf2KeyRange> ranges =
        presets[i].keys.empty() ? std::vector<Sf2KeyRange>{{}} : presets[i].keys;
    for (const Sf2KeyRange& range : ranges) {
      Word(ibag, instrument_generators);
      Word(ibag, 0);
      ++instrument_zones;
      if (!presets[i].keys.empty()) {
        Word(igen, kKeyRangeGenerator);
        igen.push_back(static_cast<std::uint8_t>(range.low));
        igen.push_back(static_cast<std::uint8_t>(range.high));
        ++instrument_generators;
      }
      if (presets[i].looped) {
        Word(igen, kSampleModesGenerator);
        Word(igen, 1);  // loops continuously
        ++instrument_generators;
      }
      Word(igen, kSampleIdGenerator);
      Word(igen, kind == Sf2Samples::kShared ? 0 : i);
      ++instrument_generators;
    }
  }
  Name(phdr, "EOP");
  Zeros(phdr, 4);
  Word(phdr, count);
  Zeros(phdr, 12);
  Word(pbag, count);
  Word(pbag, 0);
  Zeros(pmod, 10);
  Zeros(pgen, 4);
  Name(inst, "EOI");
  Word(inst, instrument_zones);
  Word(ibag, instrument_generators);
  Word(ibag, 0);
  Zeros(imod, 10);
  Zeros(igen, 4);
  for (std::uint32_t sample = 0; sample < sample_count; ++sample) {
    const std::uint32_t start = sample * (kSamplePoints + kSampleGuardPoints);
    Name(shdr, "wave");
    Dword(shdr, start);
    Dword(shdr, start + kSamplePoints);  // end
    Dword(shdr, start + 8);              // loop start
    Dword(shdr, start + kSamplePoints - 8);
    Dword(shdr, 44'100);
    shdr.push_back(60);  // original key
    shdr.push_back(0);   // pitch correction
    Word(shdr, 0);       // no linked sample
    Word(shdr, kMonoSample);
  }
  Name(shdr, "EOS");
  Zeros(shdr, 26);

  Bytes body;
  Tag(body, "sfbk");
  for (const Bytes& part :
       {List("INFO", {Chunk("ifil", version), Chunk("isng", engine), Chunk("INAM", name)}),
        List("sdta", {Chunk("smpl", samples)}),
        List("pdta", {Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", pmod),
                      Chunk("pgen", pgen), Chunk("inst", inst), Chunk("ibag", ibag),
                      Chunk("imod", imod), Chunk("igen", igen), Chunk("shdr", shdr)})}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  return Chunk("RIFF", body);
}

inline void WriteSf2File(const std::string& path, const std::vector<Sf2Preset>& presets,
                         Sf2Samples kind = Sf2Samples::kShared) {
  const std::vector<std::uint8_t> bytes = Sf2File(presets, kind);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessivo::testing
