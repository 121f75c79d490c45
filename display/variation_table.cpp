/*
 * Looks up bank records and variation names by binary search in two constant sorted arrays. The
 * searches trust the order of the data without testing it at run time; the constexpr checks prove
 * that order, and the link between names and records, while compiling. A data edit that breaks a
 * rule therefore stops the build.
 */
#include "variation_table.h"

#include <algorithm>
#include <iterator>

#include "variation_table_data.h"

namespace tessivo {
namespace {

constexpr bool RecordsAscend() {
  for (std::size_t i = 1; i < std::size(kVariationRecords); ++i) {
    // Equal keys fail too: lower_bound would find only the first of them, and the second record
    // could never be reached.
    if (kVariationRecords[i - 1].key >= kVariationRecords[i].key) return false;
  }
  return true;
}

constexpr bool EntriesAscend() {
  for (std::size_t i = 1; i < std::size(kVariationEntries); ++i) {
    const auto& a = kVariationEntries[i - 1];
    const auto& b = kVariationEntries[i];
    // Ties in both key and program are allowed, because FindVariationName settles them by
    // position.
    if (a.key > b.key || (a.key == b.key && a.program > b.program)) return false;
  }
  return true;
}

// Searches the records by key, so its result means something only if RecordsAscend holds.
constexpr bool EntriesBelongToListedRecords() {
  for (const auto& entry : kVariationEntries) {
    const auto* record =
        std::lower_bound(std::begin(kVariationRecords), std::end(kVariationRecords), entry.key,
                         [](const VariationRecord& r, std::int32_t key) { return r.key < key; });
    if (record == std::end(kVariationRecords) || record->key != entry.key ||
        record->mode != kListedNames) {
      return false;
    }
    if (entry.program > 127 || entry.name.empty() || entry.name.size() > 31) return false;
  }
  return true;
}

// Names are shown verbatim behind a printf format, so they stay printable ASCII without '%'.
constexpr bool NamesArePlainAscii() {
  for (const auto& entry : kVariationEntries) {
    for (const char c : entry.name) {
      if (c < 0x20 || c > 0x7E || c == '%') return false;
    }
  }
  return true;
}

static_assert(RecordsAscend(), "variation records must ascend by key");
static_assert(EntriesAscend(), "variation names must ascend by key and program");
static_assert(EntriesBelongToListedRecords(), "every name needs a record that lists names");
static_assert(NamesArePlainAscii(), "names must be printable ASCII without a per-cent sign");
// The counts are pinned, so adding or removing a row in the data means changing the number here as
// well.
static_assert(std::size(kVariationRecords) == 271);
static_assert(std::size(kVariationEntries) == 3340);

}  // namespace

const VariationTableView VariationTable{kVariationRecords, kVariationEntries};

const VariationRecord* FindVariationRecord(std::int32_t key) {
  const auto* it = std::lower_bound(
      std::begin(kVariationRecords), std::end(kVariationRecords), key,
      [](const VariationRecord& record, std::int32_t k) { return record.key < k; });
  if (it == std::end(kVariationRecords) || it->key != key) return nullptr;
  return it;
}

std::string_view FindVariationName(std::int32_t key, int program) {
  // upper_bound lands past the last of equal entries, which is the one that shows.
  const auto* it = std::upper_bound(
      std::begin(kVariationEntries), std::end(kVariationEntries), std::pair{key, program},
      [](const std::pair<std::int32_t, int>& k, const VariationEntry& e) {
        // Compares key first, then program. If entries 4 and 5 are both for program 7 of the key,
        // the search ends at 6 and the step back gives 5.
        return k.first < e.key || (k.first == e.key && k.second < e.program);
      });
  // Here the whole table sorts after the wanted pair, and stepping back would leave the array.
  if (it == std::begin(kVariationEntries)) return {};
  --it;
  if (it->key != key || it->program != program) return {};
  return it->name;
}

}  // namespace tessivo
