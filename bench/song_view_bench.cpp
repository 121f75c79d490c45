// Cost of the song view on the largest song the player takes (just under 6 MiB, two million
// note messages): making its picture once, and drawing a frame of the roll as it scrolls, as
// the playhead moves and with the whole song in view. Each figure runs beside a reference in
// the same iteration, so that the ratio holds on a machine under load: for the picture, one
// plain pass over the song's events; for a frame, filling its pixels with one colour.
// Run without a display (QT_QPA_PLATFORM=offscreen) or with one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <chrono>
#include <cstring>
#include <memory>

#include "generated_song.h"
#include "roll_widget.h"
#include "song_picture.h"

namespace {

using namespace tessivo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 640;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::shared_ptr<const SongEvents>& LargestSong() {
  static const std::shared_ptr<const SongEvents> song = [] {
    auto events = std::make_shared<SongEvents>();
    BuildSongEvents(testing::GenerateSong(24, 85'000, 400), *events);
    return std::shared_ptr<const SongEvents>(std::move(events));
  }();
  return song;
}

// The least any picture of the song does: read each event once.
std::size_t PlainPass(const SongEvents& song) {
  std::size_t note_ons = 0;
  int low = 127;
  for (const SongEvent& event : song.events) {
    if (event.kind == SongEventKind::kChannel && event.Status() >> 4 == 0x9 && event.Data2() > 0) {
      ++note_ons;
      low = std::min<int>(low, event.Data1());
    }
  }
  return note_ons + static_cast<std::size_t>(low);
}

void BM_MakePicture(benchmark::State& state) {
  const auto& song = LargestSong();
  double plain = 0, full = 0;
  std::size_t notes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto plain_start = Clock::now();
    benchmark::DoNotOptimize(PlainPass(*song));
    plain += Seconds(plain_start);
    state.ResumeTiming();
    const auto full_start = Clock::now();
    const std::shared_ptr<const SongPicture> picture = SongPicture::Make(song);
    full += Seconds(full_start);
    notes = picture->notes.Count();
    state.PauseTiming();
    {
      const auto gone = picture;  // freeing it is not the making
    }
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["events"] = static_cast<double>(song->events.size());
  state.counters["plain_ms"] = plain * 1000 / iterations;
  state.counters["vs_plain"] = full / plain;
}
BENCHMARK(BM_MakePicture)->Unit(benchmark::kMillisecond);

// A roll of kWidth x kHeight showing the largest song, drawn as the screen would draw it.
class Roll {
 public:
  explicit Roll(std::shared_ptr<const SongPicture> picture) {
    widget_.setAttribute(Qt::WA_DontShowOnScreen);
    widget_.resize(kWidth, kHeight);
    widget_.show();
    widget_.SetPicture(std::move(picture));
  }
  void Paint() { widget_.render(&image_); }
  void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent wheel(QPointF(kWidth / 2, kHeight / 2), QPointF(kWidth / 2, kHeight / 2), QPoint(),
                      QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget_, &wheel);
  }
  RollWidget& Widget() { return widget_; }
  // The reference: every pixel of the frame written once.
  void Fill() {
    std::memset(image_.bits(), 0x7F, static_cast<std::size_t>(image_.sizeInBytes()));
    benchmark::ClobberMemory();
  }

 private:
  RollWidget widget_;
  QImage image_{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

// The largest song's picture, made once. It holds no widget: the widgets that draw it belong to
// each benchmark's run, so that none outlives the application.
const std::shared_ptr<const SongPicture>& LargestPicture() {
  static const std::shared_ptr<const SongPicture> picture = SongPicture::Make(LargestSong());
  return picture;
}

// Each iteration: `step` moves the view, then a frame is drawn; the fill runs beside it.
template <class Step>
void Frames(benchmark::State& state, Roll& roll, Step step) {
  double fill = 0, frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto fill_start = Clock::now();
    roll.Fill();
    fill += Seconds(fill_start);
    state.ResumeTiming();
    const auto frame_start = Clock::now();
    step();
    roll.Paint();
    frame += Seconds(frame_start);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = frame * 1000 / iterations;
  state.counters["frames_per_s"] = iterations / frame;
  state.counters["fill_ms"] = fill * 1000 / iterations;
  state.counters["vs_fill"] = frame / fill;
}

// The first picture a user waits for: the picture made, the roll drawn at the song's start.
void BM_FirstPicture(benchmark::State& state) {
  const auto& song = LargestSong();
  double fill = 0, first = 0;
  std::unique_ptr<Roll> roll;
  for (auto _ : state) {
    state.PauseTiming();
    roll.reset();  // the last one goes outside the timing
    {
      Roll reference(nullptr);
      const auto fill_start = Clock::now();
      reference.Fill();
      fill += Seconds(fill_start);
    }
    state.ResumeTiming();
    const auto first_start = Clock::now();
    roll = std::make_unique<Roll>(SongPicture::Make(song));
    roll->Paint();
    first += Seconds(first_start);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["first_ms"] = first * 1000 / iterations;
  state.counters["vs_fill"] = first / fill;
}
BENCHMARK(BM_FirstPicture)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFrame(benchmark::State& state) {
  Roll roll(LargestPicture());
  int turns = 0;
  Frames(state, roll, [&] { roll.Wheel(++turns % 400 < 200 ? -120 : 120); });
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_PlayheadFrame(benchmark::State& state) {
  Roll roll(LargestPicture());
  std::int64_t playhead = 0;
  Frames(state, roll, [&] { roll.Widget().SetPlayhead(playhead += 16'667); });
}
BENCHMARK(BM_PlayheadFrame)->Unit(benchmark::kMillisecond);

void BM_WholeSongFrame(benchmark::State& state) {
  Roll roll(LargestPicture());
  for (int i = 0; i < 100; ++i) roll.Wheel(-120, Qt::ControlModifier);
  int turns = 0;
  // Zoomed out as far as it goes, each frame drawn anew: the view toggles a notch in and out.
  Frames(state, roll, [&] { roll.Wheel(++turns % 2 ? 120 : -120, Qt::ControlModifier); });
}
BENCHMARK(BM_WholeSongFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
