// The bank and INFO list a RIFF MIDI file carries beside its song: where they are found, which
// bank offset the song's bank selects carry, and which banks are refused.
#include "embedded_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "riff_builder.h"
#include "riff_midi.h"
#include "sf2_builder.h"

namespace tessivo::testing {
namespace {

// The cases wrap these bytes unchanged, and the loop compares them with what the layout points at.
const Bytes kSong = Smf(0, 96, {Track().NoteOn(0, 0, 60).NoteOff(96, 0, 60).End()});

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// RIFF puts a list's type, here INFO, in the first four bytes of its body, before the chunks it
// holds.
Bytes Info(std::initializer_list<Bytes> chunks) {
  Bytes body = Text("INFO");
  for (const Bytes& chunk : chunks) Append(body, chunk);
  return RiffChunk("LIST", body);
}

// Writes the offset low byte first, so 300, which is 0x012C, becomes 2C 01.
Bytes BankOffset(std::uint16_t offset) {
  return RiffChunk("DBNK",
                   {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)});
}

Bytes SoundFont() {
  return Sf2File({{"Lead", 0, 80}, {"Kit", 128, 0}});
}

// A DLS collection with one wave in its pool, `cue` its place in the pool table.
Bytes Dls(std::uint32_t cue = 0) {
  Bytes pool_table = LittleEndian32(8);  // the table's own header size
  Append(pool_table, LittleEndian32(1));
  Append(pool_table, LittleEndian32(cue));
  // With its headers the wave takes 52 bytes of the pool: 8 for LIST and its size, 4 for the type,
  // 8 for the data header and 32 of data. Cue 0 is its start; the 60 used in one case lies past
  // its end.
  Bytes wave = Text("wave");
  Append(wave, RiffChunk("data", Bytes(32, 0)));
  Bytes pool = Text("wvpl");
  Append(pool, RiffChunk("LIST", wave));
  return RiffForm("DLS ", {RiffChunk("colh", LittleEndian32(0)), RiffChunk("ptbl", pool_table),
                           RiffChunk("LIST", pool)});
}

// Gives the place of the first match, or the size of `bytes` when there is none. The callers do
// arithmetic on it without a check, so the tag has to be present.
std::size_t Find(const Bytes& bytes, std::string_view tag) {
  return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) -
                                  bytes.begin());
}

// Overwrites four bytes in place, so nothing around them moves; `at` + 4 must not pass the end of
// `bytes`.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  const Bytes field = LittleEndian32(value);
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The SoundFont with its first sample's end past the sample data.
Bytes SampleOutside() {
  Bytes bank = SoundFont();
  // The 8 skips the tag and size of the shdr chunk; the 24 skips the first sample's 20-byte name
  // and 4-byte start, which leads to its end field.
  Put32(bank, Find(bank, "shdr") + 8 + 24, 1'000'000);
  return bank;
}

// The SoundFont with its preset list claiming more than the bank holds.
Bytes ListCutShort() {
  Bytes bank = SoundFont();
  // The type pdta follows the LIST tag and its size, 4 bytes each, so the list starts 8 bytes
  // before it and its size field is at list + 4.
  const std::size_t list = Find(bank, "pdta") - 8;
  Put32(bank, list + 4, 0x00FF'FFFF);
  return bank;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(out, part);
  return out;
}

TEST(RiffMidiLayout, FindsTheBankTheInfoAndTheBankOffset) {
  // The spaces after the artist are there to be trimmed: the checks after the loop expect "Bjorn"
  // alone.
  const Bytes titled = Info({RiffChunk("INAM", Text("Blown\0")), RiffChunk("IART", Text("Bjorn  ")),
                             RiffChunk("IENC", Text("utf-8"))});
  // This header claims nearly 2 GiB, though just a small SoundFont follows it in the file.
  const Bytes big_bank_header = Concat({Text("RIFF"), LittleEndian32(0x7FFF'FFF0), Text("sfbk")});
  struct Case {
    const char* name;
    Bytes file;
    std::optional<EmbeddedBankFormat> format;  // of the bank found
    // This and the problem are compared only where a bank is found; the loop moves on before them
    // when `format` is empty.
    int bank_offset;
    EmbeddedBankProblem problem;
    bool past_end = false;
  };
  const std::vector<Case> cases = {
      {"a SoundFont without DBNK: offset 1",
       RiffForm("RMID", {RiffChunk("data", kSong), titled, SoundFont()}),
       EmbeddedBankFormat::kSoundFont, 1, EmbeddedBankProblem::kNone},
      {"a SoundFont with DBNK 5, before the song",
       RiffForm("RMID", {Info({BankOffset(5)}), SoundFont(), RiffChunk("data", kSong)}),
       EmbeddedBankFormat::kSoundFont, 5, EmbeddedBankProblem::kNone},
      {"DBNK 0", RiffForm("RMID", {RiffChunk("data", kSong), Info({BankOffset(0)}), SoundFont()}),
       EmbeddedBankFormat::kSoundFont, 0, EmbeddedBankProblem::kNone},
      {"a DBNK that is no bank number is left aside",
       RiffForm("RMID", {RiffChunk("data", kSong), Info({BankOffset(300)}), SoundFont()}),
       EmbeddedBankFormat::kSoundFont, 1, EmbeddedBankProblem::kNone},
      {"a DLS collection: offset 0", RiffForm("RMID", {RiffChunk("data", kSong), Dls()}),
       EmbeddedBankFormat::kDls, 0, EmbeddedBankProblem::kNone},
      {"a DLS wave cued outside the pool", RiffForm("RMID", {RiffChunk("data", kSong), Dls(60)}),
       EmbeddedBankFormat::kDls, 0, EmbeddedBankProblem::kSamplesOutside},
      {"a sample outside the sample data",
       RiffForm("RMID", {RiffChunk("data", kSong), SampleOutside()}),
       EmbeddedBankFormat::kSoundFont, 1, EmbeddedBankProblem::kSamplesOutside},
      {"a list inside the bank cut short",
       RiffForm("RMID", {RiffChunk("data", kSong), ListCutShort()}), EmbeddedBankFormat::kSoundFont,
       1, EmbeddedBankProblem::kCutShort},
      {"a bank that is only its header",
       RiffForm("RMID", {RiffChunk("data", kSong), RiffForm("sfbk", {})}),
       EmbeddedBankFormat::kSoundFont, 1, EmbeddedBankProblem::kNotABank},
      {"a bank larger than the file",
       Concat({RiffForm("RMID", {RiffChunk("data", kSong)}), big_bank_header, SoundFont()}),
       std::nullopt, 1, EmbeddedBankProblem::kNone, true},
      {"a file cut inside its bank",
       [] {
         Bytes file = RiffForm("RMID", {RiffChunk("data", kSong), SoundFont()});
         // The bank comes last in the file, so the 100 bytes are lost from its end while the sizes
         // in the headers still count them.
         file.resize(file.size() - 100);
         return file;
       }(),
       std::nullopt, 1, EmbeddedBankProblem::kNone, true},
      {"no bank", RiffForm("RMID", {RiffChunk("data", kSong), titled}), std::nullopt, 1,
       EmbeddedBankProblem::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RiffMidiLayout layout = ReadRiffMidiLayout(c.file);
    // The song is found whatever the bank is like.
    ASSERT_EQ(layout.wrapping, SongWrapping::kRiffMidi);
    EXPECT_EQ(Bytes(c.file.begin() + layout.song_offset,
                    c.file.begin() + layout.song_offset + layout.song_size),
              kSong);
    EXPECT_EQ(layout.bank_past_end, c.past_end);
    // Ends the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(layout.bank.has_value(), c.format.has_value());
    if (!layout.bank) continue;
    EXPECT_EQ(layout.bank->format, *c.format);
    EXPECT_EQ(EmbeddedBankOffset(layout.info, layout.bank->format), c.bank_offset);
    const std::span<const std::uint8_t> bank = std::span(c.file).subspan(
        static_cast<std::size_t>(layout.bank->offset), static_cast<std::size_t>(layout.bank->size));
    EXPECT_EQ(CheckEmbeddedBank(bank, layout.bank->format), c.problem);
  }
  // The first case has to stay one that carries `titled`, whose texts are checked here.
  const RiffMidiLayout layout = ReadRiffMidiLayout(cases.front().file);
  EXPECT_EQ(layout.info.title, "Blown");
  EXPECT_EQ(layout.info.artist, "Bjorn");
  EXPECT_EQ(layout.info.encoding, "utf-8");
}

TEST(RiffMidiLayout, ReadsOnlyChunkHeadersAndTheInfoList) {
  const Bytes bank = SoundFont();
  const Bytes file = RiffForm("RMID", {RiffChunk("data", kSong), Info({BankOffset(2)}), bank});
  std::int64_t bytes_read = 0;
  const RiffMidiLayout layout =
      ReadRiffMidiLayout(static_cast<std::int64_t>(file.size()),
                         [&](std::int64_t offset, std::span<std::uint8_t> out) {
                           // Counts what is asked for at each read, so reading the same bytes
                           // twice counts twice.
                           bytes_read += static_cast<std::int64_t>(out.size());
                           std::copy_n(file.begin() + offset, out.size(), out.begin());
                           return true;
                         });
  ASSERT_TRUE(layout.bank);
  // Reading the content of the bank would add to this count; the second bound shows that it cannot
  // have been read whole.
  EXPECT_LT(bytes_read, 100);
  EXPECT_LT(bytes_read, static_cast<std::int64_t>(bank.size()));
}

}  // namespace
}  // namespace tessivo::testing
