/*
 * Chooses, from a stack of SoundFonts, the preset that sounds for a channel's request. The
 * constructor sorts the presets and fills their name keys, and the lookups rely on both. Resolve
 * tries numbers, names and fallbacks in turn through Find and FindByName, and Make turns the hit
 * into a ResolvedVoice. That result can go back into Keys and FromStandardKit, which tell what a
 * kit sounds and what the Standard kit can lend it.
 */
#include "voice_resolver.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace tessivo {
namespace {

constexpr int kDrumBank = 128;
constexpr int kStandardKitProgram = 0;

// The constructor sorts by this order, and Find and Keys run binary searches that need the same
// one.
bool Before(const StackPreset& a, const StackPreset& b) {
  return std::tie(a.bank, a.program) < std::tie(b.bank, b.program);
}

}  // namespace

// Takes the first 20 characters that are not blanks, lowercased: "Grand Piano" becomes
// "grandpiano" with size 10. A name of blanks alone gives an empty key, which Resolve treats as no
// name.
VoiceKey VoiceKeyOf(std::string_view name) {
  VoiceKey key;
  for (const char c : name) {
    if (key.size == VoiceKey::kLength) break;
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    key.chars[key.size++] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string_view VoiceMatchWords(VoiceMatch match) {
  switch (match) {
    case VoiceMatch::kAsked:
      return {};
    case VoiceMatch::kByName:
      return "found by name";
    case VoiceMatch::kGsSfxKit:
      return "the GS SFX kit";
    case VoiceMatch::kCapitalTone:
      return "capital tone";
    case VoiceMatch::kKitFamily:
      return "kit of the same family";
    case VoiceMatch::kStandardKit:
      return "Standard kit";
    case VoiceMatch::kFirstPreset:
      return "first preset";
  }
  return {};
}

std::string_view SoundFontOriginWords(SoundFontOrigin origin) {
  switch (origin) {
    case SoundFontOrigin::kStack:
      return {};
    case SoundFontOrigin::kBesideSong:
      return "beside the song";
    case SoundFontOrigin::kEmbedded:
      return "embedded";
  }
  return {};
}

// XG with MSB 0 and LSB 8 gives 8, but with MSB 64 gives 64. GM2 with MSB 121 and LSB 3 gives 3.
// GS with MSB 8 gives 8, whatever the LSB.
int SongBank(const VoiceRequest& request) {
  if (request.drum) return kDrumBank;
  switch (request.mode) {
    case BankMode::kXg:
      return request.msb == 0 ? request.lsb : request.msb;
    case BankMode::kGm2:
      return request.msb == kGm2MelodicMsb ? request.lsb : request.msb;
    case BankMode::kGs:
    case BankMode::kGm:
      break;
  }
  return request.msb;
}

VoiceResolver::VoiceResolver(std::vector<StackSoundFont> stack) : stack_(std::move(stack)) {
  for (StackSoundFont& soundfont : stack_) {
    // Presets with the same bank and program keep their given order, and lower_bound then lands on
    // the first of them.
    std::stable_sort(soundfont.presets.begin(), soundfont.presets.end(), Before);
    for (StackPreset& preset : soundfont.presets) preset.key = VoiceKeyOf(preset.name);
  }
}

// Asks the SoundFonts from the top down and stops at the first hit. In one with a melodic offset
// of 1, song bank 8 is looked up as bank 9. The pointers returned lead into stack_.
std::optional<VoiceResolver::Found> VoiceResolver::Find(int song_bank, int program,
                                                        bool drum) const {
  for (const StackSoundFont& soundfont : stack_) {
    StackPreset wanted;
    wanted.bank = drum ? kDrumBank : song_bank + soundfont.melodic_bank_offset;
    wanted.program = program;
    const auto at =
        std::lower_bound(soundfont.presets.begin(), soundfont.presets.end(), wanted, Before);
    // lower_bound stops at the first preset not before the wanted one, which may be another preset
    // or the end.
    if (at != soundfont.presets.end() && at->bank == wanted.bank && at->program == program) {
      return Found{&soundfont, &*at};
    }
  }
  return std::nullopt;
}

// Compares names one by one, since the presets are sorted by number; within a SoundFont the lowest
// bank with the name wins. Kits are skipped, so a melodic request cannot land on one.
std::optional<VoiceResolver::Found> VoiceResolver::FindByName(const VoiceKey& name,
                                                              std::optional<int> program) const {
  for (const StackSoundFont& soundfont : stack_) {
    for (const StackPreset& preset : soundfont.presets) {
      if (preset.bank == kDrumBank) continue;
      if (program && preset.program != *program) continue;
      if (preset.key == name) return Found{&soundfont, &preset};
    }
  }
  return std::nullopt;
}

ResolvedVoice VoiceResolver::Make(const Found& found, VoiceMatch match, bool fallback) {
  return {.soundfont_id = found.soundfont->id,
          .origin = found.soundfont->origin,
          .bank = found.preset->bank,
          .program = found.preset->program,
          .name = found.preset->name,
          .match = match,
          .fallback = fallback};
}

std::optional<ResolvedVoice> VoiceResolver::Resolve(const VoiceRequest& request) const {
  const int program = request.program;
  if (request.drum) {
    // XG's SFX kits have no place in a SoundFont's numbering; GS keeps their sounds in its
    // SFX kit.
    if (request.mode == BankMode::kXg && request.msb == kXgSfxKitMsb) {
      if (auto found = Find(kDrumBank, kGsSfxKitProgram, true)) {
        return Make(*found, VoiceMatch::kGsSfxKit, false);
      }
    } else {
      if (auto found = Find(kDrumBank, program, true)) return Make(*found, VoiceMatch::kAsked, false);
      // Rounds down to the first kit of the family: 27 / 8 * 8 = 24. Programs 1 to 7 give 0, so
      // the Standard kit is then reported as kKitFamily.
      const int family = program / kKitFamilySize * kKitFamilySize;
      if (family != program) {
        if (auto found = Find(kDrumBank, family, true)) {
          return Make(*found, VoiceMatch::kKitFamily, true);
        }
      }
    }
    if (auto found = Find(kDrumBank, kStandardKitProgram, true)) {
      return Make(*found, VoiceMatch::kStandardKit, true);
    }
    return std::nullopt;
  }

  const VoiceKey name = VoiceKeyOf(request.name);
  const std::optional<Found> asked = Find(SongBank(request), program, false);
  // GS SoundFonts number their banks as GS does: an XG or GM2 bank number found there may
  // hold another voice, so for those the name decides first.
  const bool numbered_as_gs = request.mode == BankMode::kGs || request.mode == BankMode::kGm;
  if (asked && (numbered_as_gs || name.empty() || asked->preset->key == name)) {
    return Make(*asked, VoiceMatch::kAsked, false);
  }
  if (!name.empty()) {
    if (auto found = FindByName(name, program)) return Make(*found, VoiceMatch::kByName, false);
    // XG's SFX voices sit on programs of their own; GS has the same sounds elsewhere.
    const bool xg_sfx = request.mode == BankMode::kXg && request.msb == kXgSfxVoiceMsb;
    if (xg_sfx) {
      if (auto found = FindByName(name, std::nullopt)) return Make(*found, VoiceMatch::kByName, false);
    }
  }
  // An XG or GM2 number whose preset has another name is accepted after all, once the search by
  // name has found nothing.
  if (asked) return Make(*asked, VoiceMatch::kAsked, false);
  // A row without a variation name shows the program's General MIDI name: the capital tone.
  if (auto found = Find(0, program, false)) {
    return Make(*found, VoiceMatch::kCapitalTone, !name.empty());
  }
  if (auto found = Find(0, 0, false)) return Make(*found, VoiceMatch::kFirstPreset, true);
  return std::nullopt;
}

// Keys outside 0 to 127 count as sounding; they are tested first because the bitset must not be
// indexed with them.
bool VoiceResolver::Sounds(const ResolvedVoice& voice, int key) const {
  return key < 0 || key > 127 || Keys(voice)[key];
}

std::bitset<128> VoiceResolver::Keys(const ResolvedVoice& voice) const {
  std::bitset<128> all;
  all.set();
  if (voice.bank != kDrumBank) return all;
  StackPreset wanted;
  wanted.bank = voice.bank;
  wanted.program = voice.program;
  for (const StackSoundFont& soundfont : stack_) {
    if (soundfont.id != voice.soundfont_id) continue;
    const auto at =
        std::lower_bound(soundfont.presets.begin(), soundfont.presets.end(), wanted, Before);
    if (at != soundfont.presets.end() && at->bank == voice.bank && at->program == voice.program) {
      return at->keys;
    }
  }
  // A kit that is not found counts as sounding every key, so FromStandardKit borrows nothing for
  // it.
  return all;
}

std::bitset<128> VoiceResolver::FromStandardKit(const ResolvedVoice& voice) const {
  if (voice.bank != kDrumBank) return {};
  const std::optional<Found> standard = Find(kDrumBank, kStandardKitProgram, true);
  if (!standard) return {};
  if (standard->soundfont->id == voice.soundfont_id && voice.program == kStandardKitProgram) {
    return {};
  }
  // If the Standard kit sounds keys 35 to 81 and the voice's kit 40 to 81, the result is 35 to 39.
  return standard->preset->keys & ~Keys(voice);
}

std::optional<ResolvedVoice> VoiceResolver::StandardKit() const {
  if (auto found = Find(kDrumBank, kStandardKitProgram, true)) {
    return Make(*found, VoiceMatch::kAsked, false);
  }
  return std::nullopt;
}

}  // namespace tessivo
