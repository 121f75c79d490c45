#include "song_presets.h"

#include <algorithm>
#include <string>

#include "fluid_log.h"
#include "midi_rules.h"
#include "synth_output.h"
#include "synth_settings.h"

namespace tessivo {
namespace {

struct PresetCopy {
  PresetNumber number;
  std::string name;
  fluid_preset_t* preset = nullptr;
};

PresetCopy& Copy(fluid_preset_t* preset) {
  return *static_cast<PresetCopy*>(fluid_preset_get_data(preset));
}

const char* PresetName(fluid_preset_t* preset) {
  return Copy(preset).name.c_str();
}

int PresetBank(fluid_preset_t* preset) {
  return Copy(preset).number.bank;
}

int PresetProgram(fluid_preset_t* preset) {
  return Copy(preset).number.program;
}

// The planner plays no note.
int NoNote(fluid_preset_t*, fluid_synth_t*, int, int, int) {
  return FLUID_FAILED;
}

// The list owns its presets.
void KeepPreset(fluid_preset_t*) {}

}  // namespace

// What FluidSynth sees as a SoundFont: presets without zones, found by bank and program.
struct SongPresetPlanner::PresetList {
  std::vector<PresetCopy> presets;  // by number
  std::size_t next = 0;             // for FluidSynth's iteration

  static PresetList& Of(fluid_sfont_t* sfont) {
    return *static_cast<PresetList*>(fluid_sfont_get_data(sfont));
  }
  static const char* Name(fluid_sfont_t*) { return "preset list"; }
  static fluid_preset_t* Find(fluid_sfont_t* sfont, int bank, int program) {
    auto& presets = Of(sfont).presets;
    const PresetNumber wanted{bank, program};
    const auto at = std::lower_bound(
        presets.begin(), presets.end(), wanted,
        [](const PresetCopy& copy, const PresetNumber& number) { return copy.number < number; });
    return at != presets.end() && at->number == wanted ? at->preset : nullptr;
  }
  static void Start(fluid_sfont_t* sfont) { Of(sfont).next = 0; }
  static fluid_preset_t* Next(fluid_sfont_t* sfont) {
    PresetList& list = Of(sfont);
    return list.next < list.presets.size() ? list.presets[list.next++].preset : nullptr;
  }
  static int Free(fluid_sfont_t* sfont) {
    auto* list = &Of(sfont);
    for (PresetCopy& copy : list->presets) delete_fluid_preset(copy.preset);
    delete list;
    delete_fluid_sfont(sfont);
    return 0;
  }
};

SongPresetPlanner::SongPresetPlanner(fluid_sfont_t* soundfont) {
  // Its fallbacks are warned of, as the player's are: unheard.
  InstallFluidLog();
  if (soundfont == nullptr) return;
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) return;
  ApplySynthSettings(settings_, kPlayerSampleRate);
  // One thread asks, and nothing sounds.
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings_, "synth.reverb.active", 0);
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  fluid_settings_setint(settings_, "synth.polyphony", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) return;

  auto list = std::make_unique<PresetList>();
  fluid_sfont_iteration_start(soundfont);
  while (fluid_preset_t* preset = fluid_sfont_iteration_next(soundfont)) {
    const char* name = fluid_preset_get_name(preset);
    list->presets.push_back({{fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)},
                             name != nullptr ? name : "",
                             nullptr});
  }
  std::sort(list->presets.begin(), list->presets.end(),
            [](const PresetCopy& a, const PresetCopy& b) { return a.number < b.number; });
  fluid_sfont_t* sfont = new_fluid_sfont(PresetList::Name, PresetList::Find, PresetList::Start,
                                         PresetList::Next, PresetList::Free);
  if (sfont == nullptr) return;
  for (PresetCopy& copy : list->presets) {
    copy.preset =
        new_fluid_preset(sfont, PresetName, PresetBank, PresetProgram, NoNote, KeepPreset);
    if (copy.preset != nullptr) fluid_preset_set_data(copy.preset, &copy);
  }
  // A preset that could not be made is not found.
  std::erase_if(list->presets, [](const PresetCopy& copy) { return copy.preset == nullptr; });
  fluid_sfont_set_data(sfont, list.release());
  if (fluid_synth_add_sfont(synth_, sfont) == FLUID_FAILED) {
    PresetList::Free(sfont);
    return;
  }
  list_ = sfont;
}

// The synth lets go of the list's presets, then frees the list with its other SoundFonts.
SongPresetPlanner::~SongPresetPlanner() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void SongPresetPlanner::Note(int channel) {
  if (fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, channel)) {
    found_.insert(Copy(preset).number);
  }
}

// What a program change to the channel's program selects now: what the chase sends.
void SongPresetPlanner::Select(int channel) {
  int soundfont = 0;
  int bank = 0;
  int program = 0;
  if (fluid_synth_get_program(synth_, channel, &soundfont, &bank, &program) != FLUID_OK) return;
  fluid_synth_program_change(synth_, channel, program);
  Note(channel);
}

std::vector<PresetNumber> SongPresetPlanner::PresetsOf(const SongEvents& song) {
  found_.clear();
  if (list_ == nullptr) return {};
  ResetSynth(synth_);
  for (int channel = 0; channel < midi::kChannelCount; ++channel) Note(channel);
  for (const SongEvent& event : song.events) {
    if (event.kind == SongEventKind::kSysex) {
      // A reset selects every channel's default; a part made a drum part, or back, selects
      // from the other banks at its next program change.
      SendToSynth(synth_, song, event);
      for (int channel = 0; channel < midi::kChannelCount; ++channel) {
        Note(channel);
        Select(channel);
      }
      continue;
    }
    if (event.kind != SongEventKind::kChannel) continue;
    const int kind = event.Status() >> 4;
    const int channel = event.Status() & 0x0F;
    const int control = event.Data1();
    if (kind == 0xC) {
      SendToSynth(synth_, song, event);
      Note(channel);
    } else if (kind == 0xB && (control == midi::cc::kBankMsb || control == midi::cc::kBankLsb ||
                               control >= midi::cc::kFirstModeMessage)) {
      SendToSynth(synth_, song, event);
      Select(channel);
    }
  }
  return {found_.begin(), found_.end()};
}

std::size_t PinPresets(fluid_synth_t* synth, int soundfont_id,
                       const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& held) {
  std::vector<PresetNumber> now;
  for (const PresetNumber& preset : wanted) {
    if (std::binary_search(held.begin(), held.end(), preset) ||
        fluid_synth_pin_preset(synth, soundfont_id, preset.bank, preset.program) == FLUID_OK) {
      now.push_back(preset);
    }
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  std::size_t let_go = 0;
  for (const PresetNumber& preset : held) {
    if (!std::binary_search(now.begin(), now.end(), preset)) {
      fluid_synth_unpin_preset(synth, soundfont_id, preset.bank, preset.program);
      ++let_go;
    }
  }
  held = std::move(now);
  return let_go;
}

}  // namespace tessivo
