/*
 * Runs the analysis of the song in the buffer and paints its outcome on Panel21. AnalyseSong
 * resets shared Song state, lets ScanEvents fill it, then shows either the failure or the standard
 * found. The Show functions callable from outside return early when there is no panel, so the
 * analysis also runs without one.
 */
#include <array>
#include <cstring>

#include "analysis.h"
#include "song_state.h"
#include "standard_evidence.h"
#include "window_parts.h"

namespace tessivo {
namespace {

struct StandardLook {
  const char* caption;
  Rgb background;
  Rgb text;
};

// Indexed by standard code, so the order of the rows matters: code 3 gives "GS - TG300B" in white
// on blue.
constexpr std::array<StandardLook, 6> kStandardLooks{{
    {"GM - Standard", kSilver, kBlack},
    {"GS - Roland", kRed, kYellow},
    {"XG - Yamaha", kBlue, kWhite},
    {"GS - TG300B", kBlue, kWhite},
    {"XG-VL - Yamaha", kGreen, kYellow},
    {"GM2 - Standard", kYellow, kBlack},
}};

// Callers check Panel21 first and set the tooltip afterwards.
void ShowBlankIndicator() {
  Window.Panel21->SetColor(kSilver);
  Window.Panel21->SetFontColor(kBlack);
  Window.Panel21->SetCaption(" ");
}

}  // namespace

const char* StandardCaption(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(kStandardLooks.size())) return nullptr;
  return kStandardLooks[code].caption;
}

void ShowStandard(std::int32_t code) {
  // A null caption doubles as the range check for the index below: code 6 stops here.
  if (!StandardCaption(code) || !Window.Panel21) return;
  const StandardLook& look = kStandardLooks[code];
  Window.Panel21->SetColor(look.background);
  Window.Panel21->SetFontColor(look.text);
  Window.Panel21->SetCaption(look.caption);
  std::array<char, kEvidenceTextSize> evidence;
  FormatStandardEvidence(code, evidence);
  Window.Panel21->SetToolTip(evidence.data());
}

void ShowFailedAnalysis() {
  if (!Window.Panel21) return;
  ShowBlankIndicator();
  std::array<char, kEvidenceTextSize> why;
  FormatFailedAnalysis(why);
  Window.Panel21->SetToolTip(why.data());
}

void ShowUnreadableFile() {
  if (!Window.Panel21) return;
  ShowBlankIndicator();
  Window.Panel21->SetToolTip("the file could not be read");
}

void AnalyseSong() {
  Song.ReadPos = 0;
  Song.RunningStatus = 0;
  if (!Song.MidiFileBuffer) return;
  if (Window.Panel21) {
    Window.Panel21->SetColor(kSilver);
    Window.Panel21->SetFontColor(kBlack);
  }
  Song.AnalysisError = kNoError;
  // ScanEvents changes this only when a reset message matches, so a song without one stays GM.
  Song.SongStandard = kStandardGm;
  Song.DecidingBank = {};
  // A line is handed on as soon as it holds kTextLineWidth bytes: no byte past them is written.
  std::memset(Song.TextLine.data(), 0, kTextLineWidth);
  Song.TextLineLength = 0;

  ScanEvents();

  if (Song.AnalysisError != kNoError) {
    // The text still gathered is dropped; the lines already added stay.
    ShowFailedAnalysis();
  } else {
    if (Window.ListBox1) {
      // The explicit length leaves out the zero padding; the line is added even when it is empty.
      Window.ListBox1->Add(std::string_view(Song.TextLine.data(), Song.TextLineLength));
    }
    ShowStandard(Song.SongStandard);
  }
  if (Window.ListBox1) Window.ListBox1->EndUpdate();
}

}  // namespace tessivo
