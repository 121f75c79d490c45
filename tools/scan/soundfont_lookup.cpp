/*
 * Loads the synthesizer module at run time and turns its plain-C functions into the tool's C++
 * lookup. Both public functions go through LoadModule and then fetch what they need by name with
 * dlsym: one collects the player's SoundFont paths, the other opens a stack and wraps the returned
 * handle in a ModuleLookup. Text crosses the boundary as NUL-terminated strings or in fixed char
 * buffers. Nothing here unloads the module, so the function pointers a ModuleLookup keeps stay
 * valid.
 */
#include "soundfont_lookup.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sounding_module.h"

namespace tessivo::scan {
namespace {

using OpenFunction = void* (*)(const char* const*, std::size_t, char*, std::size_t, char*,
                              std::size_t);
using AskFunction = void (*)(void*, const std::uint8_t*, std::size_t, const TessivoSoundingRequest*,
                             const char*, TessivoSoundingAnswer*);
using CloseFunction = void (*)(void*);
using SongFunction = void (*)(void*, const char*, char*, std::size_t);
using StackFunction = void (*)(void (*)(void*, const char*), void*);

// Beside the tool first (a build folder), then where it is installed, found from the tool's own
// place whatever the prefix.
void* LoadModule(std::string& error) {
  std::error_code ignored;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  for (const std::filesystem::path& candidate :
       {self.parent_path() / kSoundingModuleName,
        self.parent_path() / TESSIVO_SOUNDING_MODULE_DIR / kSoundingModuleName}) {
    // The first place that holds the file decides: if that copy fails to load, the error is
    // returned at once and the second place is not tried.
    if (candidate.empty() || !std::filesystem::is_regular_file(candidate, ignored)) continue;
    // RTLD_NOW resolves every function at load, so a missing library symbol fails here with a
    // message instead of ending the run at a later call.
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    const char* why = ::dlerror();
    error = "the synthesizer module " + candidate.string() + " cannot be loaded" +
            (why ? std::string(": ") + why : std::string());
    return nullptr;
  }
  error = std::string("this installation has no synthesizer module to ask (") +
          kSoundingModuleName + " is missing)";
  return nullptr;
}

// Owns the module's handle: the destructor gives it back through the module's own close function,
// because the module allocated it.
class ModuleLookup final : public SoundingLookup {
 public:
  ModuleLookup(void* lookup, AskFunction ask, SongFunction song, CloseFunction close)
      : lookup_(lookup), ask_(ask), song_(song), close_(close) {}
  ~ModuleLookup() override { close_(lookup_); }

  void SetSong(const std::string& path) override {
    // Zeroed, so it reads as empty if nothing is written. The module ends each problem with a
    // newline, which is why the print below adds none.
    std::array<char, 4096> said{};
    song_(lookup_, path.c_str(), said.data(), said.size());
    // Said once per song: the rest of the stack answers.
    if (said[0] != '\0') std::fprintf(stderr, "tessivo-scan: %s", said.data());
  }

  std::optional<SoundingPreset> Ask(std::span<const std::uint8_t> song_reset,
                                    const ChannelRequest& request,
                                    std::string_view voice) override {
    const TessivoSoundingRequest asked{request.channel, request.msb, request.lsb, request.program,
                                       request.drum ? 1 : 0};
    TessivoSoundingAnswer answer{};
    // A string_view need not end in NUL, so the module gets a copy that lives until the call
    // returns.
    const std::string name(voice);
    ask_(lookup_, song_reset.data(), song_reset.size(), &asked, name.c_str(), &answer);
    if (!answer.found) return std::nullopt;
    return SoundingPreset{answer.bank,          answer.program, answer.name, answer.fallback != 0,
                          answer.match,         answer.origin,  answer.keys_from_standard_kit != 0};
  }

 private:
  void* lookup_;
  AskFunction ask_;
  SongFunction song_;
  CloseFunction close_;
};

}  // namespace

std::vector<std::string> PlayerSoundFonts(std::string& error) {
  void* module = LoadModule(error);
  if (!module) return {};
  const auto stack =
      reinterpret_cast<StackFunction>(::dlsym(module, "tessivo_sounding_player_stack"));
  // A module may lack this one function and still answer through OpenSoundFonts, so its absence
  // has a message of its own.
  if (!stack) {
    error = "this build has no player whose SoundFonts to take; name them with --soundfont";
    return {};
  }
  std::vector<std::string> paths;
  // A C function pointer cannot carry captures, so the vector travels as the context; each path is
  // copied into it during the call.
  stack(
      [](void* context, const char* path) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(path);
      },
      &paths);
  if (paths.empty()) {
    error =
        "the player has no SoundFont: none is chosen in it and no General MIDI SoundFont is "
        "installed (the package fluid-soundfont-gm has one)";
  }
  return paths;
}

std::unique_ptr<SoundingLookup> OpenSoundFonts(const std::vector<std::string>& paths,
                                               std::string& error, std::string& problems) {
  // Loaded for the rest of the run: the answers come from its code.
  void* module = LoadModule(error);
  if (!module) return nullptr;
  const auto open = reinterpret_cast<OpenFunction>(::dlsym(module, "tessivo_sounding_open"));
  const auto ask = reinterpret_cast<AskFunction>(::dlsym(module, "tessivo_sounding_ask"));
  const auto close = reinterpret_cast<CloseFunction>(::dlsym(module, "tessivo_sounding_close"));
  const auto song = reinterpret_cast<SongFunction>(::dlsym(module, "tessivo_sounding_song"));
  // All four are needed before anything is opened: without `close`, for instance, the handle could
  // not be released.
  if (!open || !ask || !close || !song) {
    error = std::string("the synthesizer module ") + kSoundingModuleName + " is not this tool's";
    return nullptr;
  }
  std::vector<const char*> names;
  // These pointers borrow from `paths`, which must stay unchanged until `open` returns; the module
  // makes its own copies.
  for (const std::string& path : paths) names.push_back(path.c_str());
  std::array<char, 4096> why{};
  std::array<char, 4096> said{};
  void* lookup = open(names.data(), names.size(), why.data(), why.size(), said.data(), said.size());
  // Taken before the check, so the caller gets the problem lines whether or not the stack opened.
  problems = said.data();
  if (!lookup) {
    error = why.data();
    return nullptr;
  }
  return std::make_unique<ModuleLookup>(lookup, ask, song, close);
}

}  // namespace tessivo::scan
