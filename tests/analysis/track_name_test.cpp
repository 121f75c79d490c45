// The name a song gives itself: the first name event of its first track, read by the same
// rules as the analysis and never past the end of the file.
#include "track_name.h"

#include <gtest/gtest.h>

#include <string>

#include "smf_builder.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::Track;

std::string NameOf(const Bytes& song) {
  const std::span<const std::uint8_t> name = SongTrackName(song);
  return std::string(name.begin(), name.end());
}

Track Notes() {
  Track track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(480, 0, 60);
  return track;
}

TEST(SongTrackName, TheFirstNameOfTheFirstTrack) {
  const struct {
    const char* what;
    Bytes song;
    std::string name;
  } cases[] = {
      {"a name at the start", Smf(0, 480, {Track().Text(0, "Prelude", 0x03).End()}), "Prelude"},
      {"the first of two names",
       Smf(0, 480, {Track().Text(0, "One", 0x03).Text(0, "Two", 0x03).End()}), "One"},
      {"after notes, running status, a sysex and other text",
       Smf(0, 480,
           {Track()
                .NoteOn(0, 0, 60)
                .Raw({0x00, 62, 100})  // running status
                .Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                .Text(0, "(c) someone", 0x02)
                .Text(10, "Late Name", 0x03)
                .End()}),
       "Late Name"},
      {"the first track of several, not the name of the second",
       Smf(1, 480, {Track().Tempo(0, 500000).End(), Track().Text(0, "Piano", 0x03).End()}), ""},
      {"the first track's name, whatever the second says",
       Smf(1, 480, {Track().Text(0, "Song", 0x03).End(), Track().Text(0, "Piano", 0x03).End()}),
       "Song"},
      {"only a text event, no name", Smf(0, 480, {Notes().Text(0, "Lyrics", 0x01).End()}), ""},
      {"a name after the end of the track", Smf(0, 480, {Track().End().Text(0, "Stray", 0x03)}),
       ""},
      {"an empty name", Smf(0, 480, {Track().Text(0, "", 0x03).End()}), ""},
      {"a data byte with no running status ends the track",
       Smf(0, 480, {Track().Raw({0x00, 0x40}).Text(0, "Unreached", 0x03).End()}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NameOf(c.song), c.name) << c.what;
}

TEST(SongTrackName, NothingFromAFileCutShortOrNotMidi) {
  const Bytes whole = Smf(0, 480, {Notes().Text(0, "Prelude", 0x03).End()});
  EXPECT_EQ(NameOf(whole), "Prelude");
  // Cut anywhere before the name's last byte: nothing is read past the end, nothing is found.
  const std::size_t name_end = whole.size() - 4;  // the end-of-track event follows the name
  for (std::size_t size = 0; size < name_end; ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(NameOf(cut), "") << size << " bytes";
  }
  Bytes not_midi = whole;
  not_midi[0] = 'R';
  EXPECT_EQ(NameOf(not_midi), "");
  // A name whose length runs past the end of the file.
  Bytes overlong = Smf(0, 480, {Track().Meta(0, 0x03, {'A', 'B'})});
  overlong[overlong.size() - 3] = 0x7F;
  EXPECT_EQ(NameOf(overlong), "");
}

}  // namespace
}  // namespace tessivo
