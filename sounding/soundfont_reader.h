#pragma once
// One open SoundFont file, shared by every synth and every preset that reads it: opened once,
// and kept open for as long as anyone holds it, so that a file deleted, replaced or unmounted
// meanwhile is still read from what was opened (an open descriptor outlives a delete).
//
// A read can always be given up. Only regular files are opened (a FIFO or a device would block
// the open or the reads for ever), without blocking, on a thread of the file's own. On a local
// file system a read then goes straight into the caller's memory, on the caller's thread: such
// a read ends. Elsewhere (a network or FUSE mount, which may hang) every read is made by the
// file's thread into memory of its own, which the caller waits for only while the answer comes
// within the time limit and nobody has asked to stop; a thread stuck in a hung file system is
// left behind, owning nothing but its file and its buffers.
//
// No memory mapping: a file truncated meanwhile would fault where its pages are read.
//
// A process forked from one with open files reads them too, on the asking thread (the file's
// thread stays behind in the parent): without a time limit off a local file system.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit_keys.h"
#include "soundfont_samples.h"

namespace tessivo {

// How long a read may go without an answer before it is given up.
inline constexpr std::chrono::seconds kSoundFontReadLimit{10};

struct ReadLimits {
  // Set from any thread: the read in progress fails at once.
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::milliseconds read_limit = kSoundFontReadLimit;
};

class SoundFontFile {
 public:
  // The file opened at `path` that is still there as it was opened, shared; else the file
  // opened anew. Null, with `problem` said (in words for the user, after the path), when it
  // cannot be read.
  static std::shared_ptr<SoundFontFile> Open(const std::string& path, const ReadLimits& limits,
                                             std::string& problem);
  // The open file with this key, while anyone holds it; else null.
  static std::shared_ptr<SoundFontFile> Find(std::uint64_t key);
  // How many files this process has opened (for tests).
  static int OpenedCount();

  ~SoundFontFile();
  SoundFontFile(const SoundFontFile&) = delete;
  SoundFontFile& operator=(const SoundFontFile&) = delete;

  const std::string& Path() const { return path_; }
  // Names this open file, as no other in the process.
  std::uint64_t Key() const { return key_; }
  std::int64_t Size() const { return size_; }
  // Whether reads go straight into the caller's memory (a local file system).
  bool ReadsInPlace() const { return in_place_; }

  // Reads `count` bytes at `offset`: false, with `problem` said, when they cannot all be read.
  // Any thread, several at once. The file's structure before its samples comes from memory.
  bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count, const ReadLimits& limits,
            std::string& problem);
  // The same from memory only, never from the file: true when the bytes lie within the file's
  // structure (all but its samples: what a synth reads each time it opens it), as the open
  // read it.
  bool ReadKept(std::int64_t offset, std::uint8_t* out, std::size_t count) const;

  // Where its presets' samples lie; nothing for a file that is no SoundFont, or whose
  // structure was too large to keep.
  const SoundFontLayout* Layout() const { return layout_ ? &*layout_ : nullptr; }

  // The keys of the file's drum kits (kit_keys.h), read from its preset data at the first ask
  // and kept; empty when they cannot be read. Any thread.
  std::shared_ptr<const std::vector<KitKeys>> Kits(const ReadLimits& limits);

  // What became of the file at its path since it was opened, in words after the path ("was
  // deleted", "was replaced by another file", ...), said once: "" while it is as it was, and
  // after it has been said.
  std::string TakeLoss(const ReadLimits& limits);

  struct Reader;  // the file's thread and what it shares

 private:
  struct Kept {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };

  SoundFontFile(std::string path, std::shared_ptr<Reader> reader);
  void KeepStructure(const ReadLimits& limits);

  const std::string path_;
  const std::shared_ptr<Reader> reader_;
  std::uint64_t key_ = 0;
  std::int64_t size_ = 0;
  bool in_place_ = false;
  int fd_ = -1;  // the reader's; read here only in place
  std::vector<Kept> kept_;
  std::int64_t pdta_offset_ = -1;  // the body of the preset data list, after its type
  std::int64_t pdta_size_ = 0;
  std::mutex kits_mutex_;
  std::shared_ptr<const std::vector<KitKeys>> kits_;
  std::optional<SoundFontLayout> layout_;  // over kept_'s bytes
  std::atomic<int> read_error_{0};  // errno of a read that failed, for TakeLoss
  std::atomic<bool> loss_said_{false};
};

}  // namespace tessivo
