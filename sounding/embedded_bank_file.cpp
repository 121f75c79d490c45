/*
 * Copies the bank out of a RIFF MIDI song into an anonymous memory file and seals it, so that it
 * can be opened by path like a file on disk. Read finds the bank from the chunk headers, sizes and
 * maps the memory, copies and checks the bytes there, then unmaps and seals; a step that fails
 * leaves its words in `problem` and returns null. CarriesBank answers the cheaper question from
 * the headers alone, through a descriptor of its own and without read limits.
 */
#include "embedded_bank_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "embedded_bank.h"

namespace tessivo {
namespace {

// What one read of the song's file copies at a time: a stop asked for is seen between them.
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

class Mapping {
 public:
  Mapping(int fd, std::size_t size)
      : size_(size), bytes_(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) {}
  ~Mapping() {
    if (bytes_ != MAP_FAILED) ::munmap(bytes_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool Mapped() const { return bytes_ != MAP_FAILED; }
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(bytes_); }

 private:
  std::size_t size_;
  void* bytes_;
};

// Reads errno, so it must run straight after the call that failed, before another call can
// overwrite it.
std::string SystemProblem(const char* what) {
  return std::string("cannot be held in memory (") + what + ": " + std::strerror(errno) + ")";
}

}  // namespace

EmbeddedBankFile::EmbeddedBankFile(int fd, EmbeddedBankFormat format, std::int64_t size)
    : fd_(fd), format_(format), size_(size), path_("/proc/self/fd/" + std::to_string(fd)) {}

EmbeddedBankFile::~EmbeddedBankFile() {
  ::close(fd_);
}

std::shared_ptr<const EmbeddedBankFile> EmbeddedBankFile::Read(const std::string& song_path,
                                                               const ReadLimits& limits,
                                                               std::string& problem) {
  problem.clear();
  const std::shared_ptr<SoundFontFile> song = SoundFontFile::Open(song_path, limits, problem);
  if (!song) return nullptr;
  // Kept apart from the layout and looked at first: otherwise a read that failed or was stopped
  // could pass for a song without a bank.
  std::string read_problem;
  const RiffMidiLayout layout =
      ReadRiffMidiLayout(song->Size(), [&](std::int64_t offset, std::span<std::uint8_t> out) {
        return song->Read(offset, out.data(), out.size(), limits, read_problem);
      });
  if (!read_problem.empty()) {
    problem = read_problem;
    return nullptr;
  }
  if (layout.bank_past_end) {
    problem = "claims more bytes than the song's file holds";
    return nullptr;
  }
  if (!layout.bank) {
    problem = "is not in the song's file any more";
    return nullptr;
  }
  const EmbeddedBankPlace place = *layout.bank;
  // Exactly 512 MiB still passes; one byte more is refused before any memory is asked for.
  if (place.size > kMaxEmbeddedBankBytes) {
    problem = "is larger than " + std::to_string(kMaxEmbeddedBankBytes >> 20) + " MiB";
    return nullptr;
  }
  // Without MFD_ALLOW_SEALING the kernel would refuse the seals added at the end.
  const int fd = ::memfd_create("tessivo-embedded-bank", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    problem = SystemProblem("memfd_create");
    return nullptr;
  }
  // Owned from here: the descriptor closes with it on every way out.
  std::shared_ptr<const EmbeddedBankFile> bank(new EmbeddedBankFile(fd, place.format, place.size));
  const auto size = static_cast<std::size_t>(place.size);
  // A new memfd is empty, and touching a mapped page past its end raises SIGBUS, so it gets its
  // full size before it is mapped.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    problem = SystemProblem("ftruncate");
    return nullptr;
  }
  {
    // The inner block ends this mapping before the seals: F_SEAL_WRITE is refused while a writable
    // shared mapping exists.
    const Mapping memory(fd, size);
    if (!memory.Mapped()) {
      problem = SystemProblem("mmap");
      return nullptr;
    }
    for (std::size_t done = 0; done < size;) {
      // A bank of 2.5 MiB goes in three reads: 1 MiB, 1 MiB, then the remaining half.
      const std::size_t count = std::min(kCopyBlockBytes, size - done);
      if (!song->Read(place.offset + static_cast<std::int64_t>(done), memory.Bytes() + done, count,
                      limits, problem)) {
        return nullptr;
      }
      done += count;
    }
    const EmbeddedBankProblem found =
        CheckEmbeddedBank(std::span<const std::uint8_t>(memory.Bytes(), size), place.format);
    if (found != EmbeddedBankProblem::kNone) {
      problem = EmbeddedBankProblemWords(found);
      return nullptr;
    }
  }
  // As read and checked for good: nobody can change what the synthesizer then reads.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return bank;
}

bool CarriesBank(const std::string& song_path, int& offset) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the S_ISREG test then
  // passes over whatever is no regular file.
  const int fd = ::open(song_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  RiffMidiLayout layout;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    layout = ReadRiffMidiLayout(info.st_size, DescriptorBytes(fd));
  }
  ::close(fd);
  if (layout.wrapping != SongWrapping::kRiffMidi) return false;
  // A bank that runs past the file's end counts as carried; Read is where it is refused, with the
  // reason.
  if (!layout.bank && !layout.bank_past_end) return false;
  // A bank cut short has no format to go by here, so it is taken as a SoundFont. On a false return
  // `offset` keeps the caller's value.
  offset = EmbeddedBankOffset(layout.info,
                              layout.bank ? layout.bank->format : EmbeddedBankFormat::kSoundFont);
  return true;
}

}  // namespace tessivo
