#pragma once
// FluidSynth's handles, declared as fluidsynth.h declares them, for headers that only pass them
// on: the window includes those headers and loads FluidSynth later, in the synthesizer's module
// (platform/player/synth_module.h), so nothing it compiles may need FluidSynth's own header.

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_sfont_t fluid_sfont_t;
