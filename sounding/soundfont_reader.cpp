#include "soundfont_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "thread_top.h"

namespace tessivo {
namespace {

// What a read through the file's thread asks for at a time.
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr auto kCancelCheck = std::chrono::milliseconds(50);
// The structure kept in memory, the preset tables with it: a SoundFont's is a few hundred
// kilobytes at most (FluidR3_GM's 200 KB); a file whose is larger than this keeps none.
constexpr std::int64_t kKeptLimit = 4 << 20;
constexpr std::int64_t kRiffHeaderBytes = 12;
constexpr std::int64_t kChunkHeaderBytes = 8;
constexpr int kListsBeforePresets = 2;  // INFO and sdta, in that order

// File systems whose reads end: a read there goes straight into the caller's memory.
constexpr std::uint32_t kLocalFileSystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0xF2F52010,  // f2fs
    0x794C7630,  // overlayfs
    0x2FC12FC1,  // zfs
    0x73717368,  // squashfs
    0xCA451A4E,  // bcachefs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
    0x4D44,      // vfat
    0x2011BAB0,  // exfat
    0x7366746E,  // ntfs3
};

std::string DidNotAnswer(const ReadLimits& limits) {
  return "did not answer within " +
         std::to_string(std::chrono::ceil<std::chrono::seconds>(limits.read_limit).count()) + " s";
}

bool Cancelled(const ReadLimits& limits) {
  return limits.cancelled != nullptr && limits.cancelled->load();
}

constexpr std::string_view kClosing = "was not read to its end: the synthesizer is closing";

std::uint32_t Dword(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool Tagged(const std::uint8_t* bytes, std::string_view tag) {
  return std::memcmp(bytes, tag.data(), 4) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Unchanged(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct Registry {
  std::mutex mutex;
  std::map<std::uint64_t, std::weak_ptr<SoundFontFile>> files;
  std::uint64_t next_key = 1;
  int opened = 0;
  // One open at a time: two synths asking for the same file at once share one.
  std::timed_mutex opening;
};

// Never destroyed: a file may be let go at the process's end, after the statics.
Registry& Files() {
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

// The file's thread takes jobs in order; whoever asked waits for the answer while it is worth
// waiting, and the job keeps what the thread writes for as long as either needs it.
struct SoundFontFile::Reader {
  struct Job {
    enum class Kind { kOpen, kRead, kCheck };
    Kind kind = Kind::kRead;
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;  // to be read: its size is the count asked
    std::size_t got = 0;
    int error = 0;  // errno of the step; 0 when it went well
    bool answered = false;
    std::string loss;  // kCheck: what became of the file
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Job>> jobs;
  bool quit = false;
  bool stuck = false;  // a job was given up: the next ones fail at once until it answers
  const std::string path;
  // A process forked from this one has none of its threads: there the asker does the job.
  const pid_t process = ::getpid();
  int fd = -1;
  struct stat opened {};  // the file as it was opened
  bool in_place = false;

  explicit Reader(std::string file) : path(std::move(file)) {}

  static void Run(std::shared_ptr<Reader> reader) {
    std::unique_lock lock(reader->mutex);
    for (;;) {
      reader->changed.wait(lock, [&] { return reader->quit || !reader->jobs.empty(); });
      if (reader->jobs.empty()) break;
      std::shared_ptr<Job> job = std::move(reader->jobs.front());
      reader->jobs.pop_front();
      lock.unlock();
      // The top of the reader's thread: a step that throws fails, and the reader goes on.
      if (!RunCatching("the SoundFont reader", [&] { reader->Do(*job); }) && job->error == 0) {
        job->error = EIO;
      }
      lock.lock();
      job->answered = true;
      reader->stuck = false;
      reader->changed.notify_all();
    }
    lock.unlock();
    if (reader->fd >= 0) ::close(reader->fd);
  }

  // The thread, without the lock: only it touches `fd` and `opened` once the open is asked.
  void Do(Job& job) {
    switch (job.kind) {
      case Job::Kind::kOpen: {
        // Without O_NONBLOCK the open of a FIFO waits for a writer.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 || ::fstat(fd, &opened) != 0) {
          job.error = errno;
          return;
        }
        struct statfs where {};
        in_place = ::fstatfs(fd, &where) == 0 &&
                   std::ranges::find(kLocalFileSystems, static_cast<std::uint32_t>(where.f_type)) !=
                       std::end(kLocalFileSystems);
        return;
      }
      case Job::Kind::kRead:
        while (job.got < job.bytes.size()) {
          const ssize_t n = ::pread(fd, job.bytes.data() + job.got, job.bytes.size() - job.got,
                                    static_cast<off_t>(job.offset + std::int64_t(job.got)));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) job.error = errno;
          if (n <= 0) break;
          job.got += static_cast<std::size_t>(n);
        }
        return;
      case Job::Kind::kCheck: {
        struct stat now {};
        struct stat held {};
        const bool linked = ::fstat(fd, &held) != 0 || held.st_nlink > 0;
        if (::stat(path.c_str(), &now) != 0) {
          job.loss = errno != ENOENT && errno != ENOTDIR
                         ? std::string("cannot be reached any more: ") + std::strerror(errno)
                     : linked ? "was moved away"
                              : "was deleted";
        } else if (!SameFile(now, opened)) {
          job.loss = "was replaced by another file";
        } else if (!Unchanged(now, opened)) {
          job.loss = "was changed";
        }
        return;
      }
    }
  }

  // Hands `job` to the thread and waits for its answer; false, with `problem` said, when it was
  // given up.
  bool Ask(const std::shared_ptr<Job>& job, const ReadLimits& limits, std::string& problem) {
    if (::getpid() != process) {
      Do(*job);
      return true;
    }
    std::unique_lock lock(mutex);
    if (stuck) {
      problem = DidNotAnswer(limits);
      return false;
    }
    jobs.push_back(job);
    changed.notify_all();
    const auto give_up = std::chrono::steady_clock::now() + limits.read_limit;
    while (!job->answered) {
      if (Cancelled(limits)) {
        problem = kClosing;
        return false;
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        stuck = true;
        problem = DidNotAnswer(limits);
        return false;
      }
      changed.wait_for(lock, kCancelCheck);
    }
    return true;
  }

  void Quit() {
    std::lock_guard lock(mutex);
    quit = true;
    changed.notify_all();
  }
};

SoundFontFile::SoundFontFile(std::string path, std::shared_ptr<Reader> reader)
    : path_(std::move(path)), reader_(std::move(reader)) {}

SoundFontFile::~SoundFontFile() {
  {
    Registry& files = Files();
    std::lock_guard lock(files.mutex);
    files.files.erase(key_);
  }
  reader_->Quit();
}

std::shared_ptr<SoundFontFile> SoundFontFile::Open(const std::string& path,
                                                   const ReadLimits& limits, std::string& problem) {
  problem.clear();
  Registry& files = Files();
  std::unique_lock serial(files.opening, std::defer_lock);
  if (!serial.try_lock_for(limits.read_limit)) {
    problem = DidNotAnswer(limits);
    return nullptr;
  }
  std::vector<std::shared_ptr<SoundFontFile>> open;
  {
    std::lock_guard lock(files.mutex);
    for (const auto& [key, held] : files.files) {
      if (auto file = held.lock(); file && file->path_ == path) open.push_back(std::move(file));
    }
  }
  // The newest first: one that has gone is kept for its holders, and the file now at the path
  // opened beside it.
  for (auto file = open.rbegin(); file != open.rend(); ++file) {
    auto check = std::make_shared<Reader::Job>();
    check->kind = Reader::Job::Kind::kCheck;
    std::string unanswered;
    if ((*file)->reader_->Ask(check, limits, unanswered) && check->loss.empty() &&
        (*file)->read_error_ == 0) {
      return *file;
    }
  }

  auto reader = std::make_shared<Reader>(path);
  std::thread(&Reader::Run, reader).detach();
  auto job = std::make_shared<Reader::Job>();
  job->kind = Reader::Job::Kind::kOpen;
  if (!reader->Ask(job, limits, problem)) {
    reader->Quit();  // the thread ends once the open returns, and closes what it opened
    return nullptr;
  }
  if (job->error != 0) {
    problem = std::string("cannot be opened: ") + std::strerror(job->error);
    reader->Quit();
    return nullptr;
  }
  if (!S_ISREG(reader->opened.st_mode)) {
    problem = "is not a regular file";
    reader->Quit();
    return nullptr;
  }
  std::shared_ptr<SoundFontFile> file(new SoundFontFile(path, reader));
  file->size_ = reader->opened.st_size;
  file->in_place_ = reader->in_place;
  file->fd_ = reader->fd;
  file->KeepStructure(limits);
  std::lock_guard lock(files.mutex);
  file->key_ = files.next_key++;
  ++files.opened;
  files.files[file->key_] = file;
  return file;
}

std::shared_ptr<SoundFontFile> SoundFontFile::Find(std::uint64_t key) {
  Registry& files = Files();
  std::lock_guard lock(files.mutex);
  const auto found = files.files.find(key);
  return found != files.files.end() ? found->second.lock() : nullptr;
}

int SoundFontFile::OpenedCount() {
  Registry& files = Files();
  std::lock_guard lock(files.mutex);
  return files.opened;
}

bool SoundFontFile::Read(std::int64_t offset, std::uint8_t* out, std::size_t count,
                         const ReadLimits& limits, std::string& problem) {
  if (offset < 0 || offset > size_ || static_cast<std::int64_t>(count) > size_ - offset) {
    problem = "cannot be read: it ends early";
    return false;
  }
  const auto failed = [&](int error) {
    read_error_ = error != 0 ? error : EIO;
    problem = std::string("cannot be read: ") +
              (error != 0 ? std::strerror(error) : "it has become shorter");
    return false;
  };
  // What a synth reads at every open of the file comes from memory.
  if (ReadKept(offset, out, count)) return true;
  std::size_t got = 0;
  while (got < count) {
    if (Cancelled(limits)) {
      problem = kClosing;
      return false;
    }
    const std::size_t wanted = std::min(count - got, kBlockBytes);
    const std::int64_t at = offset + static_cast<std::int64_t>(got);
    if (in_place_) {
      const ssize_t n = ::pread(fd_, out + got, wanted, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed(n < 0 ? errno : 0);
      got += static_cast<std::size_t>(n);
      continue;
    }
    auto job = std::make_shared<Reader::Job>();
    job->offset = at;
    job->bytes.resize(wanted);
    if (!reader_->Ask(job, limits, problem)) return false;
    if (job->got == 0) return failed(job->error);
    std::memcpy(out + got, job->bytes.data(), job->got);
    got += job->got;
  }
  return true;
}

bool SoundFontFile::ReadKept(std::int64_t offset, std::uint8_t* out, std::size_t count) const {
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  for (const Kept& kept : kept_) {
    if (offset >= kept.offset && end <= kept.offset + std::int64_t(kept.bytes.size())) {
      std::memcpy(out, kept.bytes.data() + (offset - kept.offset), count);
      return true;
    }
  }
  return false;
}

// A SoundFont is a RIFF file: its INFO list, its samples (the sdta list: `smpl`, and `sm24`
// with the low bytes of 24-bit samples), then the pdta list with the presets. A synth opening
// it reads everything but the samples; kept, that comes from memory, and tells where each
// preset's samples lie.
void SoundFontFile::KeepStructure(const ReadLimits& limits) {
  std::string problem;
  std::uint8_t header[kRiffHeaderBytes];
  std::vector<std::pair<std::int64_t, std::int64_t>> samples;  // [from, to)
  FileBytes smpl, sm24;
  std::int64_t at = kRiffHeaderBytes;
  std::int64_t pdta = -1;  // the pdta list's contents
  std::int64_t end = -1;   // past them
  if (!Read(0, header, kRiffHeaderBytes, limits, problem) || !Tagged(header, "RIFF") ||
      !Tagged(header + 8, "sfbk")) {
    return;
  }
  for (int list = 0; list <= kListsBeforePresets && end < 0 && at + kRiffHeaderBytes <= size_;
       ++list) {
    if (!Read(at, header, kRiffHeaderBytes, limits, problem) || !Tagged(header, "LIST")) return;
    const std::int64_t list_end = at + kChunkHeaderBytes + Dword(header + 4);
    if (Tagged(header + 8, "pdta")) {
      pdta = at + kRiffHeaderBytes;
      end = list_end;
      pdta_offset_ = pdta;
      pdta_size_ = std::max<std::int64_t>(0, std::min(list_end, size_) - pdta);
    } else if (Tagged(header + 8, "sdta")) {
      for (std::int64_t chunk = at + kRiffHeaderBytes; chunk + kChunkHeaderBytes <= list_end;) {
        if (!Read(chunk, header, kChunkHeaderBytes, limits, problem)) return;
        const std::int64_t data = chunk + kChunkHeaderBytes;
        const std::int64_t data_end = std::min<std::int64_t>(data + Dword(header + 4), list_end);
        samples.emplace_back(data, data_end);
        if (Tagged(header, "smpl")) smpl = {data, data_end - data};
        if (Tagged(header, "sm24")) sm24 = {data, data_end - data};
        chunk = data + Dword(header + 4);
        chunk += chunk & 1;
      }
    }
    at = list_end + (list_end & 1);
  }
  if (end < 0 || end > size_) return;
  std::vector<Kept> kept;
  std::int64_t total = 0;
  std::int64_t from = 0;
  samples.emplace_back(end, end);
  for (const auto& [sample_from, sample_to] : samples) {
    if (sample_from > from) {
      total += sample_from - from;
      if (total > kKeptLimit) return;
      Kept part{from, std::vector<std::uint8_t>(static_cast<std::size_t>(sample_from - from))};
      if (!Read(from, part.bytes.data(), part.bytes.size(), limits, problem)) return;
      kept.push_back(std::move(part));
    }
    from = std::max(from, sample_to);
  }
  kept_ = std::move(kept);
  // The pdta list lies after every sample, in the last part kept.
  const Kept& last = kept_.back();
  if (pdta >= last.offset && end <= last.offset + std::int64_t(last.bytes.size())) {
    layout_ = SoundFontLayout::Parse(std::span(last.bytes)
                                         .subspan(static_cast<std::size_t>(pdta - last.offset),
                                                  static_cast<std::size_t>(end - pdta)),
                                     smpl, sm24);
  }
}

std::shared_ptr<const std::vector<KitKeys>> SoundFontFile::Kits(const ReadLimits& limits) {
  std::lock_guard lock(kits_mutex_);
  if (kits_) return kits_;
  std::vector<KitKeys> kits;
  if (pdta_offset_ >= 0 && pdta_size_ <= static_cast<std::int64_t>(kKitKeysDataLimit)) {
    std::vector<std::uint8_t> pdta(static_cast<std::size_t>(pdta_size_));
    std::string problem;
    if (Read(pdta_offset_, pdta.data(), pdta.size(), limits, problem)) {
      kits = ReadKitKeys(pdta);
    } else if (Cancelled(limits)) {
      return std::make_shared<const std::vector<KitKeys>>();  // asked again another time
    }
  }
  kits_ = std::make_shared<const std::vector<KitKeys>>(std::move(kits));
  return kits_;
}

std::string SoundFontFile::TakeLoss(const ReadLimits& limits) {
  if (loss_said_) return {};
  auto check = std::make_shared<Reader::Job>();
  check->kind = Reader::Job::Kind::kCheck;
  std::string loss;
  if (!reader_->Ask(check, limits, loss)) {
    if (Cancelled(limits)) return {};
  } else if (const int error = read_error_.load(); error != 0 && check->loss.empty()) {
    loss = std::string("could not be read any more: ") + std::strerror(error);
  } else {
    loss = check->loss;
  }
  if (loss.empty() || loss_said_.exchange(true)) return {};
  return loss;
}

}  // namespace tessivo
