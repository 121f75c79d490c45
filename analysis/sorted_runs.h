#pragma once
// Stable sort of a table that is already made of a few rising runs (one per track),
// in O(n log runs), using a caller-owned scratch table of the same size.

#include <algorithm>
#include <span>

namespace tessivo {

// Returns the sorted elements: either `data` or the front of `scratch`.
template <class T, class Less>
std::span<T> SortRuns(std::span<T> data, std::span<T> scratch, Less less) {
  std::span<T> from = data;
  std::span<T> to = scratch.first(data.size());
  auto run_end = [&](std::size_t begin) {
    std::size_t end = begin + 1;
    while (end < from.size() && !less(from[end], from[end - 1])) ++end;
    return end;
  };
  while (!from.empty() && run_end(0) < from.size()) {
    for (std::size_t begin = 0; begin < from.size();) {
      const std::size_t middle = run_end(begin);
      const std::size_t end = middle < from.size() ? run_end(middle) : middle;
      // std::merge takes from the first run on ties, which keeps file order.
      std::merge(from.begin() + begin, from.begin() + middle, from.begin() + middle,
                 from.begin() + end, to.begin() + begin, less);
      begin = end;
    }
    std::swap(from, to);
  }
  return from;
}

}  // namespace tessivo
