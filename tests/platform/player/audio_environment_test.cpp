#include "audio_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fluidsynth_device.h"
#include "scoped_environment.h"

namespace tessivo::testing {
namespace {

std::string Value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(unset)";
}

TEST(AudioEnvironment, IsSetOnceAtTheStartAndKeepsWhatTheUserSet) {
  {
    ScopedEnvironment jack("JACK_NO_START_SERVER", nullptr);
    ScopedEnvironment role("PULSE_PROP_media.role", nullptr);
    SetAudioEnvironment();
    EXPECT_EQ(Value("JACK_NO_START_SERVER"), "1");
    EXPECT_EQ(Value("PULSE_PROP_media.role"), "music");
  }
  ScopedEnvironment role("PULSE_PROP_media.role", "game");
  SetAudioEnvironment();
  EXPECT_EQ(Value("PULSE_PROP_media.role"), "game");
}

// The synth was made on the window's thread while the song cards' thread could be starting the
// scan tool with the environment: setenv there raced with posix_spawn's read of it.
TEST(AudioEnvironment, MakingTheSynthWritesNoEnvironmentWhileOtherThreadsMayReadIt) {
  ScopedEnvironment jack("JACK_NO_START_SERVER", nullptr);
  ScopedEnvironment role("PULSE_PROP_media.role", nullptr);
  SynthOptions options;
  options.audio_output = false;
  options.audio_drivers = {};
  {
    FluidSynthDevice device(options);
    device.WaitUntilSettled();
  }
  EXPECT_EQ(Value("JACK_NO_START_SERVER"), "(unset)");
  EXPECT_EQ(Value("PULSE_PROP_media.role"), "(unset)");
}

}  // namespace
}  // namespace tessivo::testing
