#include "soundfont_file.h"

#include <fluidsynth.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace tessivo {
namespace {

// The synth is given a name for the open file, not its path: FluidSynth tries its own loader
// when ours gives up, and that one would open and read the file again with no way out. Under
// /dev/null, which is no folder, the open fails at once without touching any other file system;
// FluidSynth's look at the file's time fails the same way. The key also keeps the samples
// FluidSynth shares between synths apart from those of another file at the same path.
constexpr std::string_view kNamePrefix = "/dev/null/soundfont-";

std::string NameOf(const SoundFontFile& file) {
  return std::string(kNamePrefix) + std::to_string(file.Key()) + ":" + file.Path();
}

std::shared_ptr<SoundFontFile> FileNamed(std::string_view name) {
  if (!name.starts_with(kNamePrefix)) return nullptr;
  name.remove_prefix(kNamePrefix.size());
  std::uint64_t key = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), key);
  if (error != std::errc() || end == name.data() + name.size() || *end != ':') return nullptr;
  return SoundFontFile::Find(key);
}

// The reads in force on this thread: the file callbacks have nothing else to go by.
thread_local const SoundFontLoad* current_load = nullptr;
thread_local std::string* current_problem = nullptr;

const SoundFontLoad& CurrentLoad() {
  static const SoundFontLoad defaults;
  return current_load != nullptr ? *current_load : defaults;
}

void NoteProblem(const std::string& problem) {
  if (current_problem && current_problem->empty()) *current_problem = problem;
}

// A sample's buffer, fresh from FluidSynth's allocation, has its pages made in one call before
// the copy fills it, rather than one fault at a time under the synth's lock. Below a few pages
// the call costs more than it saves; a system without it faults them in as before.
constexpr std::size_t kMadeAtOnceFrom = 64 * 1024;
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif

void MakePages(std::uint8_t* buffer, std::size_t count) {
  if (count < kMadeAtOnceFrom) return;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The whole pages inside the buffer: the ones at its edges may hold the heap's own data.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + count) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

// The file as one of FluidSynth's opens sees it: a place of its own in the shared file.
struct Handle {
  std::shared_ptr<SoundFontFile> file;
  ReadLimits limits;
  bool memory_only = false;
  const StagedSamples* staged = nullptr;
  std::atomic<int>* unstaged = nullptr;
  std::int64_t position = 0;
};

void* OpenCallback(const char* name) {
  std::shared_ptr<SoundFontFile> file = FileNamed(name ? name : "");
  if (!file) return nullptr;
  const SoundFontLoad& load = CurrentLoad();
  if (load.opened) ++*load.opened;
  return new Handle{std::move(file), load.Limits(), load.memory_only, load.staged, load.unstaged};
}

int ReadCallback(void* buffer, fluid_long_long_t count, void* opened) {
  auto& handle = *static_cast<Handle*>(opened);
  if (count < 0 || handle.position > handle.file->Size() - count) return FLUID_FAILED;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const auto size = static_cast<std::size_t>(count);
  // A load that fails would leave the preset with no samples at all, which the synth's render
  // does not survive: samples that may not be read come as silence.
  if (handle.memory_only && !handle.file->ReadKept(handle.position, out, size)) {
    std::fill(out, out + size, 0);
  }
  if (handle.memory_only ||
      (handle.staged != nullptr && (handle.file->ReadKept(handle.position, out, size) ||
                                    handle.staged->Copy(handle.position, out, size)))) {
    handle.position += count;
    return FLUID_OK;
  }
  if (handle.staged != nullptr && handle.unstaged != nullptr) ++*handle.unstaged;
  if (std::string problem; !handle.file->Read(handle.position, out, size, handle.limits, problem)) {
    NoteProblem(problem);
    return FLUID_FAILED;
  }
  handle.position += count;
  return FLUID_OK;
}

int SeekCallback(void* opened, fluid_long_long_t offset, int origin) {
  auto& handle = *static_cast<Handle*>(opened);
  const std::int64_t base = origin == SEEK_CUR   ? handle.position
                            : origin == SEEK_END ? handle.file->Size()
                                                 : 0;
  if (base + offset < 0) return FLUID_FAILED;
  handle.position = base + offset;
  return FLUID_OK;
}

fluid_long_long_t TellCallback(void* opened) {
  return static_cast<Handle*>(opened)->position;
}

int CloseCallback(void* opened) {
  delete static_cast<Handle*>(opened);
  return FLUID_OK;
}

}  // namespace

StagedSamples::~StagedSamples() {
  if (memory_ != nullptr) ::munmap(memory_, capacity_);
}

bool StagedSamples::Read(SoundFontFile& file, std::span<const FileBytes> bytes,
                         const ReadLimits& limits, std::string& problem) {
  stretches_.clear();
  std::size_t total = 0;
  for (const FileBytes& stretch : bytes) total += static_cast<std::size_t>(stretch.count);
  if (total > capacity_) {
    if (memory_ != nullptr) ::munmap(memory_, capacity_);
    memory_ = nullptr;
    capacity_ = 0;
    // Its pages made at once, in one call, rather than one fault at a time in the read.
    void* data = ::mmap(nullptr, total, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED) {
      problem = "cannot be read: out of memory";
      return false;
    }
    memory_ = static_cast<std::uint8_t*>(data);
    capacity_ = total;
  }
  std::uint8_t* at = memory_;
  for (const FileBytes& stretch : bytes) {
    const auto size = static_cast<std::size_t>(stretch.count);
    stretches_.push_back({stretch, at});
    at += size;
    if (!file.Read(stretch.offset, stretches_.back().data, size, limits, problem)) return false;
  }
  return true;
}

bool StagedSamples::Copy(std::int64_t offset, std::uint8_t* out, std::size_t count) const {
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  for (const Stretch& stretch : stretches_) {
    if (offset >= stretch.bytes.offset && end <= stretch.bytes.offset + stretch.bytes.count) {
      MakePages(out, count);
      std::memcpy(out, stretch.data + (offset - stretch.bytes.offset), count);
      return true;
    }
  }
  return false;
}

SoundFontReads::SoundFontReads(const SoundFontLoad& load) : outer_(current_load) {
  current_load = &load;
}

SoundFontReads::~SoundFontReads() {
  current_load = outer_;
}

std::string CheckSoundFont(const SoundFontLoad& load) {
  std::string problem;
  SoundFontFile::Open(load.path, load.Limits(), problem);
  return problem;
}

std::shared_ptr<SoundFontFile> FileOf(fluid_sfont_t* soundfont) {
  const char* name = soundfont != nullptr ? fluid_sfont_get_name(soundfont) : nullptr;
  return name != nullptr ? FileNamed(name) : nullptr;
}

void AddSoundFontLoader(fluid_synth_t* synth, fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (!loader) return;
  fluid_sfloader_set_callbacks(loader, OpenCallback, ReadCallback, SeekCallback, TellCallback,
                               CloseCallback);
  fluid_synth_add_sfloader(synth, loader);  // tried before the synth's own
}

LoadedSoundFont::LoadedSoundFont(fluid_synth_t* synth, const SoundFontLoad& load,
                                 std::string& problem, Channels channels) {
  std::shared_ptr<SoundFontFile> file = SoundFontFile::Open(load.path, load.Limits(), problem);
  if (!file) return;
  const SoundFontReads reads(load);
  current_problem = &problem;
  const int id =
      fluid_synth_sfload(synth, NameOf(*file).c_str(), channels == Channels::kSelectNow ? 1 : 0);
  current_problem = nullptr;
  if (id == FLUID_FAILED) return;
  synth_ = synth;
  id_ = id;
  file_ = std::move(file);
}

LoadedSoundFont LoadedSoundFont::FromMemory(fluid_synth_t* synth, const std::string& path,
                                            Channels channels) {
  LoadedSoundFont loaded;
  const int id = fluid_synth_sfload(synth, path.c_str(), channels == Channels::kSelectNow ? 1 : 0);
  if (id == FLUID_FAILED) return loaded;
  loaded.synth_ = synth;
  loaded.id_ = id;
  return loaded;
}

LoadedSoundFont::LoadedSoundFont(LoadedSoundFont&& other) noexcept
    : synth_(std::exchange(other.synth_, nullptr)),
      id_(std::exchange(other.id_, -1)),
      file_(std::move(other.file_)) {}

LoadedSoundFont& LoadedSoundFont::operator=(LoadedSoundFont&& other) noexcept {
  if (this != &other) {
    Unload();
    synth_ = std::exchange(other.synth_, nullptr);
    id_ = std::exchange(other.id_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

fluid_sfont_t* LoadedSoundFont::SoundFont() const {
  return Loaded() ? fluid_synth_get_sfont_by_id(synth_, id_) : nullptr;
}

void LoadedSoundFont::Unload() {
  if (Loaded()) fluid_synth_sfunload(synth_, id_, 1);
  synth_ = nullptr;
  id_ = -1;
  file_.reset();
}

}  // namespace tessivo
