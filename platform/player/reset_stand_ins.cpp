#include "reset_stand_ins.h"

#include "channel_request.h"

namespace tessivo {
namespace {

// What FluidSynth's reset selects: program 0 of bank 0, and of its drum bank on channel 10.
constexpr int kResetProgram = 0;
constexpr int kMelodicBank = 0;

// The SoundFont's data: its two presets.
struct StandIns {
  fluid_preset_t* melodic = nullptr;
  fluid_preset_t* kit = nullptr;
};

StandIns& Of(fluid_sfont_t* soundfont) {
  return *static_cast<StandIns*>(fluid_sfont_get_data(soundfont));
}

const char* SoundFontName(fluid_sfont_t*) {
  return "reset stand-ins";
}

fluid_preset_t* PresetOf(fluid_sfont_t* soundfont, int bank, int program) {
  if (program != kResetProgram) return nullptr;
  if (bank == kMelodicBank) return Of(soundfont).melodic;
  if (bank == kDrumKitBank) return Of(soundfont).kit;
  return nullptr;
}

// Nothing to list: whoever walks a SoundFont's presets finds none here.
void IterationStart(fluid_sfont_t*) {}
fluid_preset_t* IterationNext(fluid_sfont_t*) {
  return nullptr;
}
int KeepSoundFont(fluid_sfont_t*) {
  return 0;
}

const char* PresetName(fluid_preset_t*) {
  return "(reset)";
}
int PresetBank(fluid_preset_t* preset) {
  return preset == Of(fluid_preset_get_sfont(preset)).kit ? kDrumKitBank : kMelodicBank;
}
int PresetProgram(fluid_preset_t*) {
  return kResetProgram;
}
// A note on a channel that holds one starts no voice.
int NoteOn(fluid_preset_t*, fluid_synth_t*, int, int, int) {
  return FLUID_OK;
}
void KeepPreset(fluid_preset_t*) {}

}  // namespace

ResetStandIns::ResetStandIns()
    : soundfont_(
          new_fluid_sfont(SoundFontName, PresetOf, IterationStart, IterationNext, KeepSoundFont)) {
  if (!soundfont_) return;
  melodic_ =
      new_fluid_preset(soundfont_, PresetName, PresetBank, PresetProgram, NoteOn, KeepPreset);
  kit_ = new_fluid_preset(soundfont_, PresetName, PresetBank, PresetProgram, NoteOn, KeepPreset);
  fluid_sfont_set_data(soundfont_, new StandIns{melodic_, kit_});
}

ResetStandIns::~ResetStandIns() {
  Remove();
  if (!soundfont_) return;
  delete static_cast<StandIns*>(fluid_sfont_get_data(soundfont_));
  if (melodic_) delete_fluid_preset(melodic_);
  if (kit_) delete_fluid_preset(kit_);
  delete_fluid_sfont(soundfont_);
}

void ResetStandIns::PutOnTop(fluid_synth_t* synth) {
  if (!soundfont_ || !melodic_ || !kit_) return;
  Remove();
  if (fluid_synth_add_sfont(synth, soundfont_) != FLUID_FAILED) synth_ = synth;
}

void ResetStandIns::Remove() {
  if (synth_) fluid_synth_remove_sfont(synth_, soundfont_);
  synth_ = nullptr;
}

}  // namespace tessivo
