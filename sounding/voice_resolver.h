#pragma once
// Which preset of a stack of SoundFonts sounds for what a channel asks for. FluidSynth's own
// program change knows only the bank number it is given and bank 0 behind it; the voice the
// window names often sits elsewhere in the stack: a GS variation under a GM2 or XG request,
// a kit of the same family, a preset of the same name. The player selects what this resolver
// chooses, and the window and tessivo-scan tell what it chose, so all three agree.
//
// The resolver knows nothing of FluidSynth: the SoundFonts come as lists of presets.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessivo {

// The bank selection the last reset of the song chose.
enum class BankMode { kGs, kXg, kGm, kGm2 };

// Where a SoundFont of the stack comes from.
enum class SoundFontOrigin { kStack, kBesideSong, kEmbedded };

// A voice name as names are compared: lowercased, without blanks, its first characters.
struct VoiceKey {
  static constexpr std::size_t kLength = 20;  // what SoundFonts keep of a name
  std::array<char, kLength> chars{};
  std::uint8_t size = 0;
  bool empty() const { return size == 0; }
  friend bool operator==(const VoiceKey&, const VoiceKey&) = default;
};
VoiceKey VoiceKeyOf(std::string_view name);

struct StackPreset {
  int bank = 0;  // SoundFont bank; 128 holds the drum kits
  int program = 0;
  std::string name;
  VoiceKey key = {};  // of `name`, filled by the resolver
  // The keys the preset sounds (its zones' key ranges); all of them when unknown.
  std::bitset<128> keys = std::bitset<128>().set();
};

struct StackSoundFont {
  int id = 0;  // the synth's SoundFont id
  SoundFontOrigin origin = SoundFontOrigin::kStack;
  // Added to the song's melodic banks to find them in this SoundFont (an embedded bank's
  // offset); drum kits stay at bank 128.
  int melodic_bank_offset = 0;
  std::vector<StackPreset> presets = {};  // any order
};

struct VoiceRequest {
  int msb = 0;
  int lsb = 0;
  int program = 0;
  bool drum = false;  // the channel is a drum part
  BankMode mode = BankMode::kGs;
  // The name the window shows for the request; empty when it is only the catalogue's.
  std::string_view name = {};
};

// How the preset that sounds was found.
enum class VoiceMatch {
  kAsked,        // the bank and program asked for
  kByName,       // a preset of the voice's name, in another bank or program
  kGsSfxKit,     // an XG SFX kit: the GS SFX kit
  kCapitalTone,  // bank 0 of the program, as GS modules do: a fallback when the row names a
                 // variation, the voice it names when it shows the program's General MIDI name
  kKitFamily,    // the first kit of the kit's family of eight: a fallback
  kStandardKit,  // the Standard kit: a fallback
  kFirstPreset,  // bank 0 program 0, what FluidSynth itself falls back to: a fallback
};

// What the user reads of a match: "found by name", "capital tone", ...; empty for kAsked.
std::string_view VoiceMatchWords(VoiceMatch match);
// "", "beside the song" or "embedded".
std::string_view SoundFontOriginWords(SoundFontOrigin origin);

struct ResolvedVoice {
  int soundfont_id = 0;
  SoundFontOrigin origin = SoundFontOrigin::kStack;
  int bank = 0;  // in the SoundFont, as selected
  int program = 0;
  std::string_view name;  // the resolver's, for as long as it lives
  VoiceMatch match = VoiceMatch::kAsked;
  // What sounds is not the voice the row names.
  bool fallback = false;
  friend bool operator==(const ResolvedVoice&, const ResolvedVoice&) = default;
};

// Bank select MSB values with a meaning of their own.
inline constexpr int kXgSfxVoiceMsb = 64;
inline constexpr int kXgSfxKitMsb = 126;
inline constexpr int kXgDrumKitMsb = 127;
inline constexpr int kGm2DrumMsb = 120;
inline constexpr int kGm2MelodicMsb = 121;
// The GS SFX kit, where XG SFX kits find their sounds.
inline constexpr int kGsSfxKitProgram = 56;
// Kits come in families of eight programs (Standard, Room, Power, Electronic, ...).
inline constexpr int kKitFamilySize = 8;
class VoiceResolver {
 public:
  VoiceResolver() = default;
  // The first SoundFont of `stack` is the top one.
  explicit VoiceResolver(std::vector<StackSoundFont> stack);

  // The preset to select, or nothing when the stack has none for the request, not even a
  // fallback (the channel is silent). Allocates nothing: the render calls it.
  std::optional<ResolvedVoice> Resolve(const VoiceRequest& request) const;

  // Whether the kit selected as `voice` sounds `key`; true for a melodic preset.
  bool Sounds(const ResolvedVoice& voice, int key) const;
  // The keys the preset selected as `voice` sounds: all of them for a melodic preset, and
  // where its zones are not known.
  std::bitset<128> Keys(const ResolvedVoice& voice) const;
  // The keys the kit selected as `voice` lacks and the stack's Standard kit has: a GS or XG
  // module plays them from the Standard kit. None for a melodic preset and for the Standard
  // kit itself.
  std::bitset<128> FromStandardKit(const ResolvedVoice& voice) const;

  // The Standard kit of the stack, for the keys a kit lacks; nothing when there is none.
  std::optional<ResolvedVoice> StandardKit() const;

  const std::vector<StackSoundFont>& Stack() const { return stack_; }

 private:
  struct Found {
    const StackSoundFont* soundfont;
    const StackPreset* preset;
  };
  std::optional<Found> Find(int song_bank, int program, bool drum) const;
  std::optional<Found> FindByName(const VoiceKey& name, std::optional<int> program) const;
  static ResolvedVoice Make(const Found& found, VoiceMatch match, bool fallback);

  std::vector<StackSoundFont> stack_;
};

// The bank a melodic request names in a SoundFont's numbering, before any offset: GS banks are
// the MSB; XG's normal voices are numbered by the LSB, and GM2's melodic bank by its LSB.
int SongBank(const VoiceRequest& request);

}  // namespace tessivo
