#pragma once
// Lists of songs for big batches: read from a file or standard input, and cut into shares that
// several machines can render each their own of, from the same list, with none rendered twice.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessivo::render {

inline constexpr int kMaxShards = 1'000'000;

// The K-th of N shares, K from 1.
struct Shard {
  int k = 1;
  int n = 1;
};

// A song's share follows from its name alone, as given (FNV-1a, 64 bits): the same on every
// machine, whatever else is in the list and in what order.
std::uint64_t SongNameHash(std::string_view name);
bool InShard(std::string_view name, const Shard& shard);

// The names in a list: separated by NUL characters when it holds any (as `find -print0`
// writes them), else one a line; empty names are left out, and a line's "\r" with them.
std::vector<std::string> SplitSongList(std::string_view text);

// Reads the list at `path`, "-" for standard input, into `songs`; "" or why it cannot be read,
// for the user.
std::string ReadSongList(const std::string& path, std::vector<std::string>& songs);

}  // namespace tessivo::render
