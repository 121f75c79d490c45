#pragma once
// The environment the sound libraries read, written once as the program starts. setenv is not
// safe while any other thread reads the environment (the song cards' thread starts the scan
// tool with it, the sound libraries' own threads look things up), so it is done before the
// first thread, never when an output opens.

namespace tessivo {

// JACK_NO_START_SERVER=1: a JACK client would otherwise start a JACK server of its own and take
// the sound card. PULSE_PROP_media.role=music: the sound server files the stream as music. A
// value the user set is kept. Call before any thread starts.
void SetAudioEnvironment();

}  // namespace tessivo
