#pragma once
// The few window controls the analysis writes to, as small interfaces, so that the
// analysis runs without a display. The shell binds them to real widgets; tools and
// tests bind their own.

#include <cstdint>
#include <string_view>

namespace tessivo {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kGreen{0, 128, 0};

// ListBox1: the song's text lines. Lines arrive as the song's own bytes, in whatever
// encoding its author used; EndUpdate marks the song's text as complete, so a list
// can decide the encoding once from all of it.
class TextList {
 public:
  virtual ~TextList() = default;
  virtual void Clear() = 0;
  virtual void Add(std::string_view raw_line) = 0;
  virtual void EndUpdate() {}
};

// Panel21: the standard indicator.
class Indicator {
 public:
  virtual ~Indicator() = default;
  virtual void SetColor(Rgb background) = 0;
  virtual void SetFontColor(Rgb text) = 0;
  virtual void SetCaption(std::string_view text) = 0;
  // What decided the standard shown, in a sentence; the caption stays as it is.
  virtual void SetToolTip(std::string_view /*text*/) {}
};

// Where the analysis finds the window. Unbound parts are skipped.
struct WindowParts {
  TextList* ListBox1 = nullptr;
  Indicator* Panel21 = nullptr;
  // ShowChannels of the channel display; LoadSong calls it once a song is analysed.
  void (*ShowChannels)(std::int32_t flag) = nullptr;
};

extern WindowParts Window;

}  // namespace tessivo
