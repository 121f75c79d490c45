#include "embedded_bank.h"

#include <cstring>
#include <optional>

namespace tessivo {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kFormHeaderSize = 12;
// SoundFont sample headers: 20 bytes of name, then start, end, loop start, loop end, rate,
// key, correction, link and type.
constexpr std::size_t kSampleHeaderSize = 46;
constexpr std::size_t kSampleStartAt = 20;
constexpr std::size_t kSampleEndAt = 24;
constexpr std::size_t kSampleTypeAt = 44;
constexpr std::uint16_t kRomSample = 0x8000;       // in the synthesizer's ROM, not in the file
constexpr std::uint16_t kCompressedSample = 0x10;  // SoundFont 3: offsets count bytes
constexpr std::size_t kBytesPerSample = 2;
// DLS: the pool table's cues count from the wave pool's first wave; each wave is a LIST.
constexpr std::size_t kPoolTableHeaderSize = 8;  // its own size, the cue count

std::uint32_t Dword(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::uint16_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

bool HasId(const std::uint8_t* bytes, const char (&id)[5]) {
  return std::memcmp(bytes, id, 4) == 0;
}

struct Chunk {
  const std::uint8_t* header;
  std::span<const std::uint8_t> body;
};

// The chunks of `area` in order; false when one claims more than the area holds.
template <typename Visit>
bool ForEachChunk(std::span<const std::uint8_t> area, Visit visit) {
  std::size_t at = 0;
  while (area.size() - at >= kChunkHeaderSize) {
    const std::uint8_t* header = area.data() + at;
    const std::size_t size = Dword(header + 4);
    const std::size_t body = at + kChunkHeaderSize;
    if (size > area.size() - body) return false;
    visit(Chunk{header, area.subspan(body, size)});
    at = body + size + (size & 1);
    if (at > area.size()) break;  // a last odd chunk without its pad byte
  }
  return true;
}

bool IsList(const Chunk& chunk, const char (&type)[5]) {
  return HasId(chunk.header, "LIST") && chunk.body.size() >= 4 && HasId(chunk.body.data(), type);
}

EmbeddedBankProblem CheckSoundFont(std::span<const std::uint8_t> form) {
  std::optional<std::size_t> sample_bytes;
  std::optional<std::span<const std::uint8_t>> sample_headers;
  bool cut = false;
  const bool whole = ForEachChunk(form, [&](const Chunk& list) {
    if (IsList(list, "sdta")) {
      cut |= !ForEachChunk(list.body.subspan(4), [&](const Chunk& chunk) {
        if (HasId(chunk.header, "smpl")) sample_bytes = chunk.body.size();
      });
    } else if (IsList(list, "pdta")) {
      cut |= !ForEachChunk(list.body.subspan(4), [&](const Chunk& chunk) {
        if (HasId(chunk.header, "shdr")) sample_headers = chunk.body;
      });
    }
  });
  if (!whole || cut) return EmbeddedBankProblem::kCutShort;
  if (!sample_headers || sample_headers->size() % kSampleHeaderSize != 0 ||
      sample_headers->empty()) {
    return EmbeddedBankProblem::kNotABank;
  }
  // The last header is the table's terminal record.
  const std::size_t count = sample_headers->size() / kSampleHeaderSize - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* header = sample_headers->data() + i * kSampleHeaderSize;
    const std::uint16_t type = Word(header + kSampleTypeAt);
    if (type & kRomSample) continue;
    const std::uint64_t start = Dword(header + kSampleStartAt);
    const std::uint64_t end = Dword(header + kSampleEndAt);
    const std::uint64_t bytes = sample_bytes.value_or(0);
    const std::uint64_t limit = (type & kCompressedSample) ? bytes : bytes / kBytesPerSample;
    if (start > end || end > limit) return EmbeddedBankProblem::kSamplesOutside;
  }
  return EmbeddedBankProblem::kNone;
}

EmbeddedBankProblem CheckDls(std::span<const std::uint8_t> form) {
  std::optional<std::span<const std::uint8_t>> pool_table;
  std::optional<std::size_t> pool_bytes;  // the wave pool after its type
  const bool whole = ForEachChunk(form, [&](const Chunk& chunk) {
    if (HasId(chunk.header, "ptbl")) pool_table = chunk.body;
    if (IsList(chunk, "wvpl")) pool_bytes = chunk.body.size() - 4;
  });
  if (!whole) return EmbeddedBankProblem::kCutShort;
  if (!pool_table || !pool_bytes || pool_table->size() < kPoolTableHeaderSize) {
    return EmbeddedBankProblem::kNotABank;
  }
  const std::uint64_t header_size = Dword(pool_table->data());
  const std::uint64_t cues = Dword(pool_table->data() + 4);
  if (header_size < kPoolTableHeaderSize || header_size + cues * 4 > pool_table->size()) {
    return EmbeddedBankProblem::kCutShort;
  }
  for (std::uint64_t i = 0; i < cues; ++i) {
    const std::uint64_t cue = Dword(pool_table->data() + header_size + i * 4);
    if (cue + kFormHeaderSize > *pool_bytes) return EmbeddedBankProblem::kSamplesOutside;
  }
  return EmbeddedBankProblem::kNone;
}

}  // namespace

EmbeddedBankProblem CheckEmbeddedBank(std::span<const std::uint8_t> bank,
                                      EmbeddedBankFormat format) {
  if (bank.size() < kFormHeaderSize || !HasId(bank.data(), "RIFF")) {
    return EmbeddedBankProblem::kNotABank;
  }
  const bool soundfont = format == EmbeddedBankFormat::kSoundFont;
  if (!HasId(bank.data() + 8, soundfont ? "sfbk" : "DLS ")) return EmbeddedBankProblem::kNotABank;
  const std::uint64_t size = Dword(bank.data() + 4);
  if (size < 4 || size > bank.size() - kChunkHeaderSize) return EmbeddedBankProblem::kCutShort;
  const std::span<const std::uint8_t> form =
      bank.subspan(kFormHeaderSize, static_cast<std::size_t>(size) - 4);
  return soundfont ? CheckSoundFont(form) : CheckDls(form);
}

std::string_view EmbeddedBankProblemWords(EmbeddedBankProblem problem) {
  switch (problem) {
    case EmbeddedBankProblem::kNone:
      return {};
    case EmbeddedBankProblem::kNotABank:
      return "is not a SoundFont or DLS bank the synthesizer can read";
    case EmbeddedBankProblem::kCutShort:
      return "is cut short: a chunk inside it runs past its end";
    case EmbeddedBankProblem::kSamplesOutside:
      return "has instruments whose samples lie outside its sample data";
  }
  return {};
}

}  // namespace tessivo
