// Stands in for the analysis driver's ShowStandard until that lands.
#include "analysis.h"
#include "window_parts.h"

namespace tessivo {

// Gives null for a code outside 0 to 5, which ShowStandard takes as a sign to leave the indicator
// alone.
const char* StandardCaption(std::int32_t code) {
  static constexpr const char* kCaptions[] = {"GM - Standard", "GS - Roland",    "XG - Yamaha",
                                              "GS - TG300B",   "XG-VL - Yamaha", "GM2 - Standard"};
  return code >= 0 && code <= 5 ? kCaptions[code] : nullptr;
}

void ShowStandard(std::int32_t code) {
  if (Window.Panel21 == nullptr || StandardCaption(code) == nullptr) return;
  // Code 4 shows yellow on green, code 5 black on yellow, and codes 0 to 3 black on silver.
  const bool vl = code == 4;
  Window.Panel21->SetColor(vl ? kGreen : code == 5 ? kYellow : kSilver);
  Window.Panel21->SetFontColor(vl ? kYellow : kBlack);
  Window.Panel21->SetCaption(StandardCaption(code));
}

}  // namespace tessivo
