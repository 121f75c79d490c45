// Looking through a RIFF MIDI file's wrapper: where the song is found, and when it is not.
#include "riff_midi.h"

#include <gtest/gtest.h>

#include "riff_builder.h"

namespace tessivo::testing {
namespace {

const Bytes kSong = Smf(0, 96, {Track().NoteOn(0, 0, 60).NoteOff(96, 0, 60).End()});
// INFO, INAM, the size 3 and abc make 4 + 4 + 4 + 3 = 15 bytes. A walk that steps over 15 instead
// of 16 lands one byte off and misses the data chunk behind it.
const Bytes kInfo = RiffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b',
                                       'c'});  // odd: a pad byte follows

// Overwrites bytes 4 to 7, the size field after the RIFF tag, and leaves the chunks intact. The
// file must hold at least 8 bytes.
Bytes WithFormSize(Bytes file, std::uint32_t size) {
  const Bytes field = LittleEndian32(size);
  std::copy(field.begin(), field.end(), file.begin() + 4);
  return file;
}

// Joins the parts end to end without correcting a size: a form at the front still announces only
// its own length, so the later parts lie outside it.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(out, part);
  return out;
}

// The size must not exceed the vector's, or the end iterator runs past it.
Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

struct Case {
  const char* name;
  Bytes file;
  SongWrapping wrapping;
  Bytes song;  // expected; the whole file when nothing is unwrapped
};

TEST(UnwrapRiffMidi, FindsTheSongOrLeavesTheFileAsItIs) {
  // 12 bytes of form header, 8 of chunk header, then all but the song's last 5 bytes. The size
  // fields still announce the full length, so the song has to end where the file does.
  const Bytes cut_data = Prefix(Rmid(kSong), 12 + 8 + kSong.size() - 5);
  const std::vector<Case> cases = {
      {"a bare song", kSong, SongWrapping::kNone, kSong},
      {"an empty file", {}, SongWrapping::kNone, {}},
      {"the data chunk alone", Rmid(kSong), SongWrapping::kRiffMidi, kSong},
      {"an odd info chunk, padded, before the data",
       RiffForm("RMID", {kInfo, RiffChunk("data", kSong)}), SongWrapping::kRiffMidi, kSong},
      {"chunks after the data", RiffForm("RMID", {RiffChunk("data", kSong), kInfo}),
       SongWrapping::kRiffMidi, kSong},
      {"the form's size 0", WithFormSize(Rmid(kSong), 0), SongWrapping::kRiffMidi, kSong},
      {"the form's size too large", WithFormSize(Rmid(kSong), 0xFFFFFFFF), SongWrapping::kRiffMidi,
       kSong},
      {"a data chunk cut off by the file's end", cut_data, SongWrapping::kRiffMidi,
       Prefix(kSong, kSong.size() - 5)},
      {"a stray byte after the form", Concat({Rmid(kSong), {0}}), SongWrapping::kRiffMidi, kSong},
      {"no data chunk", RiffForm("RMID", {kInfo}), SongWrapping::kUnusableRiff, {}},
      {"a data chunk that holds no song",
       RiffForm("RMID", {RiffChunk("data", {'a', 'b', 'c'})}),
       SongWrapping::kUnusableRiff,
       {}},
      {"an empty data chunk",
       RiffForm("RMID", {RiffChunk("data", {})}),
       SongWrapping::kUnusableRiff,
       {}},
      {"the song in a chunk of another name",
       RiffForm("RMID", {RiffChunk("DATA", kSong)}),
       SongWrapping::kUnusableRiff,
       {}},
      {"a chunk too large for the file before the data",
       Concat({Prefix(RiffForm("RMID", {}), 12),
               {'L', 'I', 'S', 'T'},
               LittleEndian32(0xFFFFFFFF),
               RiffChunk("data", kSong)}),
       SongWrapping::kUnusableRiff,
       {}},
      {"a wave file",
       RiffForm("WAVE", {RiffChunk("data", kSong)}),
       SongWrapping::kUnusableRiff,
       {}},
      {"the form cut off in its type", Prefix(Rmid(kSong), 10), SongWrapping::kUnusableRiff, {}},
      {"the form without chunks", Prefix(Rmid(kSong), 12), SongWrapping::kUnusableRiff, {}},
      {"a chunk header cut off", Prefix(Rmid(kSong), 19), SongWrapping::kUnusableRiff, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UnwrappedSong unwrapped = UnwrapRiffMidi(c.file);
    EXPECT_EQ(unwrapped.wrapping, c.wrapping);
    // The song column counts only for kRiffMidi. In the other rows the whole file must come back,
    // so the empty song of an unusable row is not compared.
    const Bytes expected = c.wrapping == SongWrapping::kRiffMidi ? c.song : c.file;
    EXPECT_EQ(Bytes(unwrapped.song.begin(), unwrapped.song.end()), expected);
    // An empty result has no bytes to point at, so its pointer is not held to the file's range.
    if (!unwrapped.song.empty()) {
      // A view into the file's own bytes, never a copy.
      EXPECT_GE(unwrapped.song.data(), c.file.data());
      EXPECT_LE(unwrapped.song.data() + unwrapped.song.size(), c.file.data() + c.file.size());
    }
    // A vector that may be changed is itself cut down to the song, or left alone where nothing is
    // unwrapped. The cases are const, hence the copy.
    Bytes in_place = c.file;
    UnwrapRiffMidi(in_place);
    EXPECT_EQ(in_place, expected);
  }
}

// Four bytes of a bare song are enough, three are not, and they must stand at offset 0. A wrapper
// counts only if its song can be found.
TEST(IsMidiFile, BareOrWrappedSongsAreAndNothingElseIs) {
  const struct {
    const char* name;
    Bytes file;
    bool midi;
  } cases[] = {
      {"a song", kSong, true},
      {"a song's first four bytes", Prefix(kSong, 4), true},  // damaged, but a MIDI file
      {"a wrapped song", RiffForm("RMID", {kInfo, RiffChunk("data", kSong)}), true},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false},
      {"an empty file", {}, false},
      {"three bytes of a header", Prefix(kSong, 3), false},
      {"a song that does not start the file", Concat({{0}, kSong}), false},
      {"a wrapper without a song", RiffForm("RMID", {kInfo}), false},
      {"a wave file", RiffForm("WAVE", {RiffChunk("data", kSong)}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMidiFile(c.file), c.midi) << c.name;
}

}  // namespace
}  // namespace tessivo::testing
