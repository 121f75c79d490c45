#include "soundfont_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tessivo {
namespace {

constexpr std::int64_t kBlockBytes = 1 << 20;
constexpr std::int64_t kJumpBlockBytes = 64 << 10;
constexpr auto kCancelCheck = std::chrono::milliseconds(50);

// FluidSynth tries its own loader when ours gives up, and that one would open and read the
// file again with no way out. It is handed a name it cannot open: under /dev/null, which is no
// folder, the open fails at once without touching any other file system.
constexpr std::string_view kNamePrefix = "/dev/null/";

// The reads in force on this thread: the file callbacks have nothing else to go by.
thread_local const SoundFontLoad* current_load = nullptr;
thread_local std::string* current_problem = nullptr;

// Bytes read from the file, in memory that is used again for the next block: a block's memory
// new each time costs more than the reading.
struct Block {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;

  Block() = default;
  // A block moved from is empty, its memory gone with the move.
  Block(Block&& other) noexcept
      : bytes(std::move(other.bytes)),
        capacity(std::exchange(other.capacity, 0)),
        size(std::exchange(other.size, 0)) {}
  Block& operator=(Block&& other) noexcept {
    bytes = std::move(other.bytes);
    capacity = std::exchange(other.capacity, 0);
    size = std::exchange(other.size, 0);
    return *this;
  }

  void Resize(std::size_t wanted) {
    if (wanted > capacity) {
      bytes.reset(new std::uint8_t[wanted]);
      capacity = wanted;
    }
    size = wanted;
  }
};

// What the load and the reader's thread share; the thread keeps it alive as long as it runs.
struct Reader {
  enum class Ask { kNone, kOpen, kRead, kQuit };

  std::mutex mutex;
  std::condition_variable changed;
  std::string path;
  Ask ask = Ask::kNone;
  std::int64_t offset = 0;
  std::size_t size = 0;

  bool answered = false;
  int error = 0;  // errno of the step asked for; 0 when it went well
  bool regular = false;
  std::int64_t file_size = 0;
  Block block;  // read; on the way back, the block before, for the next one to be read into
};

void ReadFile(std::shared_ptr<Reader> reader) {
  int fd = -1;
  std::unique_lock lock(reader->mutex);
  for (;;) {
    reader->changed.wait(lock, [&] { return reader->ask != Reader::Ask::kNone; });
    const Reader::Ask ask = std::exchange(reader->ask, Reader::Ask::kNone);
    if (ask == Reader::Ask::kQuit) break;
    int error = 0;
    if (ask == Reader::Ask::kOpen) {
      const std::string path = reader->path;
      lock.unlock();
      // Without O_NONBLOCK the open of a FIFO waits for a writer.
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      struct stat status {};
      bool regular = false;
      if (fd < 0 || ::fstat(fd, &status) != 0) {
        error = errno;
      } else {
        regular = S_ISREG(status.st_mode);
      }
      lock.lock();
      reader->regular = regular;
      reader->file_size = regular ? status.st_size : 0;
    } else {
      const std::int64_t offset = reader->offset;
      Block block = std::move(reader->block);
      block.Resize(reader->size);
      lock.unlock();
      std::size_t got = 0;
      while (got < block.size) {
        const ssize_t n = ::pread(fd, block.bytes.get() + got, block.size - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      block.size = got;
      lock.lock();
      reader->block = std::move(block);
    }
    reader->error = error;
    reader->answered = true;
    reader->changed.notify_all();
  }
  lock.unlock();
  if (fd >= 0) ::close(fd);
}

// An open SoundFont file, as FluidSynth holds it.
class File {
 public:
  explicit File(SoundFontLoad load) : load_(std::move(load)), reader_(std::make_shared<Reader>()) {
    reader_->path = load_.path;
    std::thread(ReadFile, reader_).detach();
  }
  ~File() {
    std::lock_guard lock(reader_->mutex);
    reader_->ask = Reader::Ask::kQuit;
    reader_->changed.notify_all();
  }

  // "" when the file is open, else why not.
  std::string Open() {
    if (!Ask(Reader::Ask::kOpen, 0, 0)) return problem_;
    std::lock_guard lock(reader_->mutex);
    if (reader_->error != 0)
      return std::string("cannot be opened: ") + std::strerror(reader_->error);
    if (!reader_->regular) return "is not a regular file";
    size_ = reader_->file_size;
    return {};
  }

  bool Read(std::uint8_t* out, std::int64_t count) {
    while (count > 0) {
      const std::int64_t block_end = block_at_ + static_cast<std::int64_t>(block_.size);
      if (position_ >= block_at_ && position_ < block_end) {
        const std::int64_t n = std::min(count, block_end - position_);
        std::memcpy(out, block_.bytes.get() + (position_ - block_at_), static_cast<std::size_t>(n));
        out += n;
        count -= n;
        position_ += n;
        continue;
      }
      if (position_ >= size_) return false;  // past the end
      const std::int64_t wanted = block_.size > 0 && position_ == block_end
                                      ? kBlockBytes
                                      : std::max(count, kJumpBlockBytes);
      const auto size =
          static_cast<std::size_t>(std::min({wanted, kBlockBytes, size_ - position_}));
      if (!Ask(Reader::Ask::kRead, position_, size)) return false;
      std::lock_guard lock(reader_->mutex);
      if (reader_->error != 0 || reader_->block.size == 0) {
        problem_ = std::string("cannot be read: ") +
                   (reader_->error != 0 ? std::strerror(reader_->error) : "it ends early");
        return false;
      }
      std::swap(block_, reader_->block);
      block_at_ = position_;
    }
    return true;
  }

  bool Seek(std::int64_t offset, int origin) {
    const std::int64_t base = origin == SEEK_CUR ? position_ : origin == SEEK_END ? size_ : 0;
    if (base + offset < 0) return false;
    position_ = base + offset;
    return true;
  }

  std::int64_t Tell() const { return position_; }
  const std::string& Problem() const { return problem_; }

 private:
  // Asks the reader for a step and waits for the answer while it is worth waiting.
  bool Ask(Reader::Ask ask, std::int64_t offset, std::size_t size) {
    if (!problem_.empty() || Cancelled()) return false;
    std::unique_lock lock(reader_->mutex);
    reader_->ask = ask;
    reader_->offset = offset;
    reader_->size = size;
    reader_->answered = false;
    reader_->changed.notify_all();
    const auto give_up = std::chrono::steady_clock::now() + load_.read_limit;
    while (!reader_->answered) {
      if (Cancelled()) return false;
      if (std::chrono::steady_clock::now() >= give_up) {
        problem_ =
            "did not answer within " +
            std::to_string(std::chrono::ceil<std::chrono::seconds>(load_.read_limit).count()) +
            " s";
        return false;
      }
      reader_->changed.wait_for(lock, kCancelCheck);
    }
    return true;
  }

  bool Cancelled() {
    if (!load_.cancelled || !load_.cancelled->load()) return false;
    problem_ = "was not read to its end: the synthesizer is closing";
    return true;
  }

  const SoundFontLoad load_;
  std::shared_ptr<Reader> reader_;
  std::string problem_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  Block block_;
  std::int64_t block_at_ = 0;
};

void NoteProblem(const std::string& problem) {
  if (current_problem && current_problem->empty()) *current_problem = problem;
}

void* OpenCallback(const char* name) {
  const std::string_view given = name ? name : "";
  if (!given.starts_with(kNamePrefix)) return nullptr;
  SoundFontLoad load = current_load ? *current_load : SoundFontLoad{};
  load.path = std::string(given.substr(kNamePrefix.size()));
  if (load.opened) ++*load.opened;
  auto file = std::make_unique<File>(std::move(load));
  if (const std::string problem = file->Open(); !problem.empty()) {
    NoteProblem(problem);
    return nullptr;
  }
  return file.release();
}

int ReadCallback(void* buffer, fluid_long_long_t count, void* handle) {
  auto* file = static_cast<File*>(handle);
  if (file->Read(static_cast<std::uint8_t*>(buffer), count)) return FLUID_OK;
  NoteProblem(file->Problem());
  return FLUID_FAILED;
}

int SeekCallback(void* handle, fluid_long_long_t offset, int origin) {
  return static_cast<File*>(handle)->Seek(offset, origin) ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t TellCallback(void* handle) {
  return static_cast<File*>(handle)->Tell();
}

int CloseCallback(void* handle) {
  delete static_cast<File*>(handle);
  return FLUID_OK;
}

}  // namespace

SoundFontReads::SoundFontReads(const SoundFontLoad& load) : outer_(current_load) {
  current_load = &load;
}

SoundFontReads::~SoundFontReads() {
  current_load = outer_;
}

std::string CheckSoundFont(const SoundFontLoad& load) {
  File file(load);
  return file.Open();
}

void AddSoundFontLoader(fluid_synth_t* synth, fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (!loader) return;
  fluid_sfloader_set_callbacks(loader, OpenCallback, ReadCallback, SeekCallback, TellCallback,
                               CloseCallback);
  fluid_synth_add_sfloader(synth, loader);  // tried before the synth's own
}

int LoadSoundFontFile(fluid_synth_t* synth, const SoundFontLoad& load, std::string& problem) {
  problem.clear();
  const SoundFontReads reads(load);
  current_problem = &problem;
  const std::string name = std::string(kNamePrefix) + load.path;
  const int id = fluid_synth_sfload(synth, name.c_str(), 1);
  current_problem = nullptr;
  return id;
}

}  // namespace tessivo
