#include "audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// libsndfile's scale from 0 to 1; 0.6 is about 190 kbit/s for a stereo song.
constexpr double kVorbisQuality = 0.6;
// A RIFF header counts the bytes of the file in 32 bits.
constexpr std::int64_t kMaxRiffBytes = 0xFFFF'FFFFLL - 1024;
// The temporary file's name: a dot, as much of the target's name as fits, a random part.
constexpr std::size_t kTemporaryNameKeep = 200;
constexpr int kTemporaryNameAttempts = 64;
// Written bytes handed to the disk while the render goes on, this many at a time: the fsync
// before the rename then waits for the last of them only, not for the whole file at once
// (several songs finishing together would wait for each other's files).
constexpr std::int64_t kWritebackBytes = 1 << 20;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Bytes of one sample of one channel; only the WAV branch of SndfileFormat needs it, to estimate
// the size of the file.
int BytesPerSample(const AudioFormat& format) {
  switch (format.sample) {
    case SampleFormat::kPcm16:
      return 2;
    case SampleFormat::kPcm24:
      return 3;
    case SampleFormat::kFloat32:
      return 4;
  }
  return 4;
}

// Eight characters drawn from 62; the upper bound of the distribution is inclusive, hence size() -
// 1. This chance reaches the temporary name only, not the contents of the file.
std::string RandomPart() {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string part(8, ' ');
  for (char& c : part) c = kLetters[pick(device)];
  return part;
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, most significant bit first,
// no reflection, starting from 0.
constexpr std::array<std::uint32_t, 256> kOggCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i << 24;
    // Each step shifts out one bit and applies the polynomial if that bit was set. For i = 1 the
    // value 0x01000000 becomes 0x80000000 after seven steps, and the eighth leaves 0x04C11DB7 in
    // table[1].
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x8000'0000u) ? (value << 1) ^ 0x04C1'1DB7u : value << 1;
    }
    table[i] = value;
  }
  return table;
}();

// The fixed part of an Ogg page header is 27 bytes; the offsets count from the start of the page,
// and the last fixed byte says how many bytes of segment table follow.
constexpr std::size_t kOggHeaderBytes = 27;
constexpr std::size_t kOggSerialAt = 14;
constexpr std::size_t kOggChecksumAt = 22;
constexpr std::size_t kOggSegmentCountAt = 26;

std::uint32_t ReadLittle32(std::span<const std::uint8_t> bytes) {
  // The top byte is cast first, since as a promoted int its shift by 24 could reach the sign bit.
  // The bytes 78 56 34 12 (hex) give 0x12345678.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteLittle32(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::string FormatProblem(const AudioFormat& format) {
  if (format.sample_rate < kMinSampleRate || format.sample_rate > kMaxSampleRate) {
    return "the sample rate must be from " + std::to_string(kMinSampleRate) + " to " +
           std::to_string(kMaxSampleRate) + " Hz";
  }
  if (format.container == AudioContainer::kFlac && format.sample == SampleFormat::kFloat32) {
    return "FLAC holds 16- or 24-bit samples, not 32-bit floating point";
  }
  return {};
}

int SndfileFormat(const AudioFormat& format, std::int64_t max_frames) {
  int sample = SF_FORMAT_PCM_16;
  if (format.sample == SampleFormat::kPcm24) sample = SF_FORMAT_PCM_24;
  if (format.sample == SampleFormat::kFloat32) sample = SF_FORMAT_FLOAT;
  switch (format.container) {
    case AudioContainer::kWav: {
      // The product is formed in 64 bits because max_frames is. 16-bit stereo takes 4 bytes a
      // frame, so plain WAV serves up to 1,073,741,567 frames, about 6 hours 45 minutes at 44.1
      // kHz; one frame more selects RF64. The 1024 bytes held back in kMaxRiffBytes leave room for
      // headers.
      const std::int64_t bytes = max_frames * kAudioChannels * BytesPerSample(format);
      return (bytes > kMaxRiffBytes ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | sample;
    }
    case AudioContainer::kFlac:
      return SF_FORMAT_FLAC | sample;
    case AudioContainer::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  return SF_FORMAT_WAV | sample;
}

AudioFileWriter::~AudioFileWriter() {
  Discard();
}

// The reason arrives as a finished string and the errno as a number, so the calls in Discard
// cannot change either. An error of 0 leaves out the part in brackets.
std::string AudioFileWriter::Failure(const std::string& what, int error) {
  Discard();
  return "Cannot write " + Quoted(target_) + ": " + what +
         (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()) + ".";
}

std::string AudioFileWriter::Open(const std::string& target, const AudioFormat& format,
                                  std::int64_t max_frames,
                                  const std::function<void(const std::string&)>& naming) {
  Discard();
  target_ = target;
  format_ = format;
  if (const std::string problem = FormatProblem(format); !problem.empty()) {
    return "Cannot write " + Quoted(target) + ": " + problem + ".";
  }
  const fs::path path(target);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return Failure("it names a folder", 0);
  // Only a regular file is replaced: a rename over a device or a pipe would put the audio in its
  // place (/dev/null, for one).
  struct stat info {};
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Failure(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file", 0);
  }

  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string kept = name.substr(0, kTemporaryNameKeep);
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd_ < 0; ++attempt) {
    const std::string candidate = (folder / ("." + kept + ".tessivo-" + RandomPart())).string();
    if (naming) naming(candidate);
    fd_ = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = candidate;
    } else if (errno != EEXIST) {
      return Failure(std::strerror(errno), 0);
    }
  }
  if (fd_ < 0) return Failure("no temporary file could be made beside it", 0);
  written_back_ = 0;

  SF_INFO sf_info{};
  sf_info.samplerate = format.sample_rate;
  sf_info.channels = kAudioChannels;
  sf_info.format = SndfileFormat(format, max_frames);
  file_ = sf_open_fd(fd_, SFM_WRITE, &sf_info, SF_FALSE);
  if (!file_) return Failure(sf_strerror(nullptr), 0);
  // A PEAK chunk carries the time it was written: two renders would differ.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (format.sample != SampleFormat::kFloat32) {
    // Loud passages are held at full scale instead of wrapping round to the other sign.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  if (format.container == AudioContainer::kOgg) {
    double quality = kVorbisQuality;
    sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  return {};
}

std::string AudioFileWriter::Write(std::span<const float> interleaved) {
  if (!file_) return Failure("the file is not open", 0);
  const auto frames = static_cast<sf_count_t>(interleaved.size() / kAudioChannels);
  if (frames == 0) return {};
  if (sf_writef_float(file_, interleaved.data(), frames) != frames) {
    return Failure(sf_strerror(file_), 0);
  }
  StartWriteback();
  return {};
}

void AudioFileWriter::StartWriteback() {
  struct stat info {};
  if (fstat(fd_, &info) != 0 || info.st_size - written_back_ < kWritebackBytes) return;
  // Only starts the writing, which Commit's fsync waits for; a file system that cannot is
  // written at the fsync, as before.
  sync_file_range(fd_, written_back_, info.st_size - written_back_, SYNC_FILE_RANGE_WRITE);
  written_back_ = info.st_size;
}

std::string AudioFileWriter::Commit() {
  if (!file_) return Failure("the file is not open", 0);
  // Closing comes first because it makes libsndfile write what it still holds, such as the final
  // header sizes or the last Ogg pages. file_ is cleared before the result is checked, so that
  // Discard does not close it again.
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) return Failure(sf_error_number(closed), 0);

  if (format_.container == AudioContainer::kOgg) {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return Failure("it cannot be read back", errno);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    if (pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      return Failure("it cannot be read back", errno);
    }
    // A stream that is not plain Ogg pages is left as the encoder wrote it.
    if (FixOggSerialNumber(bytes) &&
        pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      return Failure("it cannot be finished", errno);
    }
  }
  // On the disk before it takes the target's name: a crash leaves the old file or the new one.
  if (fsync(fd_) != 0) return Failure("it cannot be put on the disk", errno);
  // fd_ is given up before the close, since a second close by Discard could hit a descriptor that
  // another thread has opened meanwhile under the same number.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Failure("it cannot be put on the disk", errno);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Failure(std::strerror(errno), 0);
  // The temporary name no longer exists after the rename; clearing it leaves the destructor's
  // Discard nothing to remove.
  temporary_.clear();

  const fs::path folder =
      fs::path(target_).has_parent_path() ? fs::path(target_).parent_path() : fs::path(".");
  // Syncing the folder puts the rename itself on the disk. Its result is not reported, as the
  // complete file already stands under the target's name.
  if (const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
  return {};
}

// Can be called in any state and more than once, as each member is reset after its release. The
// sound file is closed before the descriptor because sf_close may still write through it.
void AudioFileWriter::Discard() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

// Works in two passes: the first checks every page and hashes the contents without writing, so a
// false result leaves the bytes untouched; the second writes the new serial number and checksums.
bool FixOggSerialNumber(std::span<std::uint8_t> bytes) {
  // FNV-1a over the pages' contents.
  std::uint64_t hash = 0xCBF2'9CE4'8422'2325ULL;
  std::optional<std::uint32_t> serial;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::span<const std::uint8_t> rest = bytes.subspan(at);
    if (rest.size() < kOggHeaderBytes || std::memcmp(rest.data(), "OggS", 4) != 0) return false;
    const std::size_t segments = rest[kOggSegmentCountAt];
    if (rest.size() < kOggHeaderBytes + segments) return false;
    std::size_t body = 0;
    // The segment table's entries add up to the length of the body. Three segments of 255, 255 and
    // 10 bytes give a body of 520 and a page of 27 + 3 + 520 = 550.
    for (std::size_t i = 0; i < segments; ++i) body += rest[kOggHeaderBytes + i];
    const std::size_t page = kOggHeaderBytes + segments + body;
    if (rest.size() < page) return false;
    const std::uint32_t page_serial = ReadLittle32(rest.subspan(kOggSerialAt, 4));
    if (serial && *serial != page_serial) return false;  // more than one stream
    serial = page_serial;
    // Headers stay out of the hash because they hold the random serial number and the checksum
    // that depends on it; hashing them would carry the chance into the new number.
    for (std::uint8_t byte : rest.subspan(kOggHeaderBytes + segments, body)) {
      hash = (hash ^ byte) * 0x0100'0000'01B3ULL;
    }
    at += page;
  }
  if (!serial) return false;

  // Folds both halves of the hash into the 32 bits a serial number has.
  const auto fixed = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  for (at = 0; at < bytes.size();) {
    const std::span<std::uint8_t> rest = bytes.subspan(at);
    // The lengths need no second check: only the serial number and checksum fields are written,
    // and the first pass has already found every page complete.
    const std::size_t segments = rest[kOggSegmentCountAt];
    std::size_t page = kOggHeaderBytes + segments;
    for (std::size_t i = 0; i < segments; ++i) page += rest[kOggHeaderBytes + i];
    WriteLittle32(rest.subspan(kOggSerialAt, 4), fixed);
    // The checksum covers the whole page with its own field counted as zero, so the field is
    // cleared before the sum and filled afterwards.
    WriteLittle32(rest.subspan(kOggChecksumAt, 4), 0);
    std::uint32_t crc = 0;
    for (std::uint8_t byte : rest.first(page)) crc = (crc << 8) ^ kOggCrcTable[(crc >> 24) ^ byte];
    WriteLittle32(rest.subspan(kOggChecksumAt, 4), crc);
    at += page;
  }
  return true;
}

}  // namespace tessivo
