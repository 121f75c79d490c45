#include "song_builder.h"

#include <cstdio>
#include <utility>

namespace tessivo {
namespace {

constexpr std::size_t kWaitingBuilds = 1;  // a newer song supersedes one not started

}  // namespace

SongBuilder::SongBuilder()
    : worker_(
          kWaitingBuilds,
          [](Job& job, std::stop_token) {
            auto song = std::make_shared<SongEvents>();
            BuildSongEvents(job.file, *song);
            song->path = std::move(job.path);
            std::exchange(job.done, nullptr)(std::move(song));
          },
          [](Job& job, const char* what) {
            std::fprintf(stderr, "tessivo: the song's events could not be built: %s\n", what);
            // The one waiting for the song hears of it; a done that threw is not called again.
            if (job.done) job.done(nullptr);
          }) {}

void SongBuilder::Build(std::vector<std::uint8_t> file, Done done, std::string path) {
  worker_.Post(Job{std::move(file), std::move(done), std::move(path)});
}

}  // namespace tessivo
