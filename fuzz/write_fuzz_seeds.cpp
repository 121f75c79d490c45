// Writes the fuzz targets' seeds into a folder: small songs built as the tests build theirs, each
// showing one kind of thing a song holds (the formats, running status, the standards' resets,
// texts and lyrics, tempo changes, SMPTE time, a RIFF wrapper, a cut-off track), so that a run
// starts from files that reach deep into the reader without any file from outside the project.
//   write-fuzz-seeds FOLDER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "midi_fixture.h"
#include "picture_tune.h"
#include "riff_builder.h"
#include "sf2_builder.h"

namespace {

using namespace tessivo::testing;

std::vector<std::pair<std::string, Bytes>> Seeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.emplace_back("one-note.mid", OneNoteSong(480));
  seeds.emplace_back("tune.mid", tessivo::picture::Tune());

  Track running;  // running status: the note-ons after the first without their status byte
  running.Program(0, 0, 0).NoteOn(0, 0, 60).Raw({0x00, 64, 100, 0x60, 60, 0, 0x00, 64, 0});
  seeds.emplace_back("running-status.mid", Song(0, 96, {running.End()}));

  const std::pair<const char*, Bytes> resets[] = {
      {"gm.mid", {0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"gs.mid", {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"xg.mid", {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
      {"gm2.mid", {0x7E, 0x7F, 0x09, 0x03, 0xF7}},
  };
  for (const auto& [name, body] : resets) {
    seeds.emplace_back(name, Song(0, 480,
                                  {Track()
                                       .Sysex(0, body)
                                       .Bank(0, 0, 8, 0)
                                       .Program(0, 0, 25)
                                       .NoteOn(0, 9, 36)
                                       .NoteOff(240, 9, 36)
                                       .End()}));
  }

  Track words;
  words.Text(0, "Title", 0x03).Text(0, "(c) nobody", 0x02).Text(0, "Hel", 0x05);
  words.NoteOn(0, 0, 60).Text(120, "lo", 0x05).NoteOff(120, 0, 60).Text(0, "@KMIDI KARAOKE", 0x01);
  seeds.emplace_back("words.mid", Song(1, 480, {Track().Tempo(0, 400'000).End(), words.End()}));

  Track tempi;
  for (int i = 0; i < 16; ++i) tempi.Tempo(i == 0 ? 0 : 120, 300'000 + i * 50'000);
  seeds.emplace_back(
      "tempo-changes.mid",
      Song(1, 480, {tempi.End(), Track().NoteOn(0, 1, 62).NoteOff(1'920, 1, 62).End()}));

  // 25 frames a second, 40 ticks a frame: the division's high byte is -25.
  seeds.emplace_back("smpte.mid",
                     Song(0, 0xE728, {Track().NoteOn(0, 0, 60).NoteOff(1'000, 0, 60).End()}));

  seeds.emplace_back("format-2.mid", Song(2, 480,
                                          {Track().NoteOn(0, 0, 60).NoteOff(480, 0, 60).End(),
                                           Track().NoteOn(0, 1, 64).NoteOff(480, 1, 64).End()}));

  Bytes cut = OneNoteSong(480);
  cut.resize(cut.size() - 5);  // the track ends before its length says
  seeds.emplace_back("cut-off.mid", cut);

  seeds.emplace_back("riff.rmi", Rmid(OneNoteSong(960, 67)));

  // The body of a SoundFont's preset data list, with kits of a few keys: the kits' key reader
  // takes nothing else.
  const Bytes soundfont = Sf2File({{"Standard", 128, 0, {{35, 81}}},
                                   {"Jazz", 128, 32, {{36, 40}, {42, 42}}},
                                   {"Grand", 0, 0}});
  const std::string_view pdta = "pdta";
  const auto at = std::search(soundfont.begin(), soundfont.end(), pdta.begin(), pdta.end());
  if (at != soundfont.end()) seeds.emplace_back("kits.pdta", Bytes(at + 4, soundfont.end()));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-fuzz-seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : Seeds()) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
