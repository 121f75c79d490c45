/*
 * Checks a RIFF-wrapped SoundFont or DLS bank without copying it: spans into the caller's bytes
 * are walked chunk by chunk. The outer RIFF header is tested first, then the form inside it goes
 * to the walk for its format. Each walk first collects the tables it needs, whatever their order
 * in the file, and only then compares the offsets in them with the size of the sample data. The
 * first problem found is the answer.
 */
#include "embedded_bank.h"

#include <optional>

#include "soundfont_layout.h"

namespace tessivo {
namespace {

using riff::HasId;
using riff::LittleEndian16;
using riff::LittleEndian32;

// DLS: the pool table's cues count from the wave pool's first wave; each wave is a LIST.
constexpr std::size_t kPoolTableHeaderSize = 8;  // its own size, the cue count

// Both members point into the bank, so a Chunk lives no longer than those bytes. The header is the
// four-byte id and the four-byte size; the body leaves out the pad byte.
struct Chunk {
  const std::uint8_t* header;
  std::span<const std::uint8_t> body;
};

// The chunks of `area` in order; false when one claims more than the area holds.
template <typename Visit>
bool ForEachChunk(std::span<const std::uint8_t> area, Visit visit) {
  std::size_t at = 0;
  // `at` never passes the area's size here, so the subtraction cannot wrap. Fewer than eight bytes
  // left over are ignored.
  while (area.size() - at >= riff::kChunkHeaderBytes) {
    const std::uint8_t* header = area.data() + at;
    const std::size_t size = LittleEndian32(header + 4);
    const std::size_t body = at + riff::kChunkHeaderBytes;
    if (size > area.size() - body) return false;
    visit(Chunk{header, area.subspan(body, size)});
    // Chunks start on even offsets: a body of 5 bytes at 8 puts the next header at 14, not 13.
    at = body + size + (size & 1);
    if (at > area.size()) break;  // a last odd chunk without its pad byte
  }
  return true;
}

// True also promises at least four body bytes, which callers rely on when they skip the list type.
bool IsList(const Chunk& chunk, std::string_view type) {
  return HasId(chunk.header, "LIST") && chunk.body.size() >= 4 && HasId(chunk.body.data(), type);
}

EmbeddedBankProblem CheckSoundFont(std::span<const std::uint8_t> form) {
  std::optional<std::size_t> sample_bytes;
  std::optional<std::span<const std::uint8_t>> sample_headers;
  // A visitor cannot end the outer walk, so a broken inner list is remembered here and judged
  // afterwards.
  bool cut = false;
  const bool whole = ForEachChunk(form, [&](const Chunk& list) {
    if (IsList(list, sf2::kSampleList)) {
      cut |= !ForEachChunk(list.body.subspan(4), [&](const Chunk& chunk) {
        if (HasId(chunk.header, sf2::kSampleData)) sample_bytes = chunk.body.size();
      });
    } else if (IsList(list, sf2::kPresetList)) {
      cut |= !ForEachChunk(list.body.subspan(4), [&](const Chunk& chunk) {
        if (HasId(chunk.header, sf2::kSampleHeaders)) sample_headers = chunk.body;
      });
    }
  });
  // Tested before the tables, since a walk that broke off may simply not have reached them.
  if (!whole || cut) return EmbeddedBankProblem::kCutShort;
  // Refusing an empty table also keeps the count below from wrapping when the terminal record is
  // taken off.
  if (!sample_headers || sample_headers->size() % sf2::kSampleHeaderBytes != 0 ||
      sample_headers->empty()) {
    return EmbeddedBankProblem::kNotABank;
  }
  // The last header is the table's terminal record.
  const std::size_t count = sample_headers->size() / sf2::kSampleHeaderBytes - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* header = sample_headers->data() + i * sf2::kSampleHeaderBytes;
    const std::uint16_t type = LittleEndian16(header + sf2::kSampleTypeAt);
    // A ROM sample's data is in the synthesizer, so its offsets say nothing about this bank.
    if (type & sf2::kRomSample) continue;
    const std::uint64_t start = LittleEndian32(header + sf2::kSampleStartAt);
    const std::uint64_t end = LittleEndian32(header + sf2::kSampleEndAt);
    // Without sample data the limit is 0, so a bank whose samples are all in ROM still passes.
    const std::uint64_t bytes = sample_bytes.value_or(0);
    // Compressed samples are addressed in bytes, the others in samples: 1000 bytes of 16-bit data
    // allow an end of 500. The end is one past the last sample, so it may equal the limit.
    const std::uint64_t limit =
        (type & sf2::kCompressedSample) ? bytes : bytes / sf2::kBytesPerSample;
    if (start > end || end > limit) return EmbeddedBankProblem::kSamplesOutside;
  }
  return EmbeddedBankProblem::kNone;
}

EmbeddedBankProblem CheckDls(std::span<const std::uint8_t> form) {
  std::optional<std::span<const std::uint8_t>> pool_table;
  std::optional<std::size_t> pool_bytes;  // the wave pool after its type
  const bool whole = ForEachChunk(form, [&](const Chunk& chunk) {
    if (HasId(chunk.header, "ptbl")) pool_table = chunk.body;
    // Cues count from behind the list type, so its four bytes are taken off.
    if (IsList(chunk, "wvpl")) pool_bytes = chunk.body.size() - 4;
  });
  if (!whole) return EmbeddedBankProblem::kCutShort;
  if (!pool_table || !pool_bytes || pool_table->size() < kPoolTableHeaderSize) {
    return EmbeddedBankProblem::kNotABank;
  }
  const std::uint64_t header_size = LittleEndian32(pool_table->data());
  const std::uint64_t cues = LittleEndian32(pool_table->data() + 4);
  // The sums are 64-bit, so a huge cue count cannot wrap round to a small one. The table gives its
  // own header size, and the cues start after that many bytes.
  if (header_size < kPoolTableHeaderSize || header_size + cues * 4 > pool_table->size()) {
    return EmbeddedBankProblem::kCutShort;
  }
  for (std::uint64_t i = 0; i < cues; ++i) {
    const std::uint64_t cue = LittleEndian32(pool_table->data() + header_size + i * 4);
    // A wave needs room for its own twelve-byte list header: in a pool of 100 bytes a cue of 88
    // passes and 89 does not.
    if (cue + riff::kFormHeaderBytes > *pool_bytes) return EmbeddedBankProblem::kSamplesOutside;
  }
  return EmbeddedBankProblem::kNone;
}

}  // namespace

EmbeddedBankProblem CheckEmbeddedBank(std::span<const std::uint8_t> bank,
                                      EmbeddedBankFormat format) {
  if (bank.size() < riff::kFormHeaderBytes || !HasId(bank.data(), "RIFF")) {
    return EmbeddedBankProblem::kNotABank;
  }
  const bool soundfont = format == EmbeddedBankFormat::kSoundFont;
  if (!HasId(bank.data() + 8, soundfont ? sf2::kFormType : "DLS ")) {
    return EmbeddedBankProblem::kNotABank;
  }
  const std::uint64_t size = LittleEndian32(bank.data() + 4);
  // The RIFF size counts the form type, hence at least 4, but not the eight header bytes. Bytes
  // past that size are left out of the form.
  if (size < 4 || size > bank.size() - riff::kChunkHeaderBytes) {
    return EmbeddedBankProblem::kCutShort;
  }
  const std::span<const std::uint8_t> form =
      bank.subspan(riff::kFormHeaderBytes, static_cast<std::size_t>(size) - 4);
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
  // Reached only by a value that is none of the enumerators.
  return {};
}

}  // namespace tessivo
