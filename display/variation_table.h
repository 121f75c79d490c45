#pragma once
// The constant table of bank-variation voice names: records keyed by bank, and the names
// of the records that list them, each sorted for binary search.

#include <cstdint>
#include <span>
#include <string_view>

namespace tessivo {

// A bank key, MSB x 128 + LSB, as BankKey gives it for a channel.
constexpr std::int32_t MsbLsb(int msb, int lsb) {
  return msb * 128 + lsb;
}

// What a bank does to the standard indicator whenever a row uses it.
enum IndicatorEffect : std::uint8_t { kNoEffect, kEffectXgVl, kEffectGm2 };

// How a record builds the row text.
enum TextMode : std::uint8_t {
  kListedNames,    // the record's names, or the catalogue default for unlisted programs
  kTaggedDefault,  // the record's tag in front of the catalogue name, for every program
};

struct VariationRecord {
  std::int32_t key;
  IndicatorEffect effect;
  TextMode mode;
  std::string_view tag;  // kTaggedDefault only
};

// One listed name; a record's names are the entries with its key, in table order.
struct VariationEntry {
  std::int32_t key;
  std::uint8_t program;
  std::string_view name;
};

struct VariationTableView {
  std::span<const VariationRecord> records;  // keys strictly ascending
  std::span<const VariationEntry> entries;   // (key, program) ascending, table order for ties
};

extern const VariationTableView VariationTable;

// The record of a bank key, or nullptr when the table has none.
const VariationRecord* FindVariationRecord(std::int32_t key);

// The name that a row on this bank shows for the program: of several entries for the same
// program, the last one. Empty when the record lists no name for the program.
std::string_view FindVariationName(std::int32_t key, int program);

}  // namespace tessivo
