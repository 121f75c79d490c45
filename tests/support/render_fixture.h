#pragma once
// What the render tests share: a folder of their own, songs written into it, audio files read
// back with libsndfile, and the temporary files a render may have left.

#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi_fixture.h"

namespace tessivo::testing {

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessivo-render-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files a writer makes before it renames one: hidden, with ".tessivo-" in the name.
inline std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".tessivo-") != std::string::npos) found.push_back(name);
  }
  return found;
}

struct ReadAudio {
  bool opened = false;
  SF_INFO info{};
  std::vector<float> samples;  // interleaved, as libsndfile decodes them

  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size()) / 2; }
  float Peak(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    float peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
      peak = std::max(peak, std::abs(samples[i]));
    return peak;
  }
};

inline ReadAudio ReadBack(const std::string& path) {
  ReadAudio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (!file) return audio;
  audio.opened = true;
  std::vector<float> chunk(4096 * static_cast<std::size_t>(std::max(1, audio.info.channels)));
  for (;;) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), 4096);
    if (got <= 0) break;
    audio.samples.insert(audio.samples.end(), chunk.begin(),
                         chunk.begin() + got * audio.info.channels);
  }
  sf_close(file);
  return audio;
}

// A note a second for `seconds`, on the piano: a song that takes a while to render.
inline Bytes LongSong(int seconds) {
  Track track;
  track.Program(0, 0, 0);
  for (int i = 0; i < seconds; ++i)
    track.NoteOn(i == 0 ? 0 : 480, 0, 60 + i % 12).NoteOff(480, 0, 60 + i % 12);
  return Song(0, 480, {track.End()});
}

}  // namespace tessivo::testing
