#pragma once
// Audio files as the renderer writes them, through libsndfile: into a temporary file beside the
// target, renamed over the target only once it is complete, so that no half-written file ever
// stands under the target's name. A writer that is not committed removes its temporary file.
// The same frames and format give the same bytes: nothing of the time or of chance goes in.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sf_private_tag;  // libsndfile's SNDFILE

namespace tessivo {

enum class AudioContainer { kWav, kFlac, kOgg };
enum class SampleFormat { kPcm16, kPcm24, kFloat32 };

struct AudioFormat {
  AudioContainer container = AudioContainer::kWav;
  int sample_rate = 44'100;
  SampleFormat sample = SampleFormat::kPcm16;  // not used by Ogg Vorbis, which has no depth
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// The synthesizer's range of sample rates.
inline constexpr int kMinSampleRate = 8'000;
inline constexpr int kMaxSampleRate = 96'000;
inline constexpr int kAudioChannels = 2;

// The container a file name asks for by its extension (.wav, .flac, .ogg, any case).
std::optional<AudioContainer> ContainerForPath(std::string_view path);
std::string_view ContainerExtension(AudioContainer container);        // "wav", "flac", "ogg"
std::optional<AudioContainer> ContainerNamed(std::string_view name);  // "wav", "flac", "ogg"

// "" when the format can be written, else why not, for the user.
std::string FormatProblem(const AudioFormat& format);

// libsndfile's format for a file of at most `max_frames`: a WAV file that could outgrow the
// 4 GiB a RIFF header can count is written as RF64.
int SndfileFormat(const AudioFormat& format, std::int64_t max_frames);

class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter();  // discards what is not committed
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // Creates the temporary file beside `target` for at most `max_frames`; "" or the reason, for
  // the user, why the target cannot be written. `naming`, when given, is told each name tried
  // before a file of that name is made, so that whoever outlives a writer that dies can remove
  // what it left.
  std::string Open(const std::string& target, const AudioFormat& format, std::int64_t max_frames,
                   const std::function<void(const std::string&)>& naming = {});
  // Stereo frames, left and right interleaved.
  std::string Write(std::span<const float> interleaved);
  // Finishes the file, puts it on the disk and renames it over the target.
  std::string Commit();
  // Closes and removes the temporary file.
  void Discard();

  const std::string& TemporaryPath() const { return temporary_; }

 private:
  std::string Failure(const std::string& what, int error);
  // Has the system start writing what was written since it last did, once there is enough.
  void StartWriteback();

  std::string target_;
  std::string temporary_;
  AudioFormat format_;
  int fd_ = -1;
  std::int64_t written_back_ = 0;  // bytes of the file whose writing has been started
  sf_private_tag* file_ = nullptr;
};

// Gives every page of an Ogg stream in `bytes` the same serial number, made from the stream's
// own contents, in place of the random one the encoder chose, and recomputes the pages'
// checksums. False when `bytes` is not a sequence of Ogg pages (left as it was).
bool FixOggSerialNumber(std::span<std::uint8_t> bytes);

}  // namespace tessivo
