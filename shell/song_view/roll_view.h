#pragma once
// Where the piano roll stands: which stretch of the song, at what zoom, over which keys, and
// how song times and keys map to pixels. Time runs to the right, pitch up.

#include <cstdint>
#include <string>

namespace tessivo {

struct RollGeometry {
  int width = 0;  // of the notes' area, in pixels
  int height = 0;
  // The song's start lies `origin` pixels left of x = 0. Whole pixels: a scroll moves every
  // note by whole pixels, so the picture already drawn can move with it.
  std::int64_t origin = 0;
  double micros_per_pixel = 1.0;    // the zoom
  int low_key = 0, high_key = 127;  // the keys shown, bottom and top row

  int KeyCount() const { return high_key - low_key + 1; }
  double KeyHeight() const { return static_cast<double>(height) / KeyCount(); }
  double X(std::int64_t micros) const {
    return static_cast<double>(micros) / micros_per_pixel - static_cast<double>(origin);
  }
  std::int64_t MicrosAt(double x) const {
    return static_cast<std::int64_t>((x + static_cast<double>(origin)) * micros_per_pixel);
  }
  std::int64_t FirstMicros() const { return MicrosAt(0); }
  std::int64_t LastMicros() const { return MicrosAt(width); }
  // The top edge of a key's row; higher keys stand above.
  double KeyTop(int key) const { return (high_key - key) * KeyHeight(); }
  // The key whose row holds y, held within the keys shown.
  int KeyAt(double y) const;
};

class RollViewport {
 public:
  static constexpr double kFinestMicrosPerPixel = 500;    // a second is 2000 pixels
  static constexpr double kStartMicrosPerPixel = 20'000;  // a second is 50 pixels
  static constexpr double kZoomStep = 1.25;               // one notch of the wheel
  static constexpr int kFewestKeys = 24;                  // two octaves at least
  static constexpr int kKeyMargin = 2;                    // rows above and below the notes
  // Where the playhead stands after a turn of the page, and where it turns it.
  static constexpr double kFollowFrom = 0.1;
  static constexpr double kFollowUntil = 0.9;

  // A new song: its length and keys (-1 for none); shown from its start at the starting zoom,
  // or whole when it is shorter than that shows.
  void SetSong(std::int64_t length_micros, int low_key, int high_key);
  void Resize(int width, int height);

  // Zooms by `factor` (above 1: closer) keeping the time under x where it is.
  void ZoomAt(double x, double factor);
  void ScrollByPixels(double dx);
  // Puts `micros` (to the pixel) at the left edge.
  void ScrollTo(std::int64_t micros);
  // Keeps a moving playhead in view: when it passes kFollowUntil of the width, or jumps out
  // of the view from inside it, the page turns so that it stands at kFollowFrom. A playhead
  // the user has scrolled away from is left alone. True when the view moved.
  bool Follow(std::int64_t previous, std::int64_t now);

  const RollGeometry& Geometry() const { return geometry_; }
  // The zoom that shows the whole song across the width, or the finest when it is shorter.
  double CoarsestMicrosPerPixel() const;

 private:
  void Clamp();

  RollGeometry geometry_;
  std::int64_t length_ = 0;
};

// The step between the timeline's marks at a zoom: the smallest of 10 ms, 20 ms, 50 ms, ...
// 1 s, 2 s, 5 s, 10 s, 15 s, 30 s, 1 min, ... 1 h that leaves `min_pixels` between marks.
std::int64_t TimelineStep(double micros_per_pixel, int min_pixels);
// A mark's text: "1:05", "1:05.5" or "1:05.25" below a second's step, "1:02:05" past an hour.
std::string TimelineLabel(std::int64_t micros, std::int64_t step);
// "C4" for key 60: the C rows of the keyboard beside the roll.
std::string KeyLabel(int key);
bool IsBlackKey(int key);

}  // namespace tessivo
