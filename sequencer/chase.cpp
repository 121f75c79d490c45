/*
 * Condenses the events before a point of a song into the few messages that restore its state.
 * ChaseMessages walks them once, keeping the sysex by index and folding channel messages into one
 * ChannelChase per channel, where a later value replaces an earlier one. Emit then writes each
 * channel out in an order that matters to the receiver: bank before program, parameters before the
 * selection that is left standing, and all of it after the sysex.
 */
#include "chase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "midi_rules.h"

namespace tessivo {
namespace {

using namespace midi::cc;  // the controllers with a meaning of their own to the chase

constexpr int kNullParameter = 0x3FFF;  // 127/127: no parameter selected

// What "reset all controllers" returns to its default (the recommended practice for it): the
// chase forgets them, as the output's reset before the chase has them at their defaults.
constexpr std::array<int, 9> kResetByResetAllControllers = {1, 11, 64, 65, 66, 67, 68, 69, 71};

enum class ParameterKind : std::uint8_t { kRegistered, kNonRegistered };

struct Parameter {
  ParameterKind kind;
  int number;  // 14 bits: MSB << 7 | LSB
  // Empty until the song sends that half, so a half it never set is not sent either.
  std::optional<std::uint8_t> msb, lsb;
  int steps = 0;  // increments minus decrements since the last data entry
};

// An empty optional means the song left that value alone, or a reset returned it to its default;
// Emit sends nothing for it.
struct ChannelChase {
  std::array<std::optional<std::uint8_t>, midi::kControllerCount> controllers{};
  std::optional<std::uint8_t> program;
  std::optional<std::uint16_t> pitch_bend;
  std::optional<std::uint8_t> pressure;
  // The parameter selection as the song left it, and the value of every parameter it set.
  ParameterKind selected_kind = ParameterKind::kRegistered;
  int rpn = kNullParameter, nrpn = kNullParameter;
  // Tells a song that deselected its parameter from one that never selected any: both end at
  // kNullParameter, but only the first has its selection sent.
  bool selection_touched = false;
  std::vector<Parameter> parameters;

  int Selected() const { return selected_kind == ParameterKind::kRegistered ? rpn : nrpn; }

  // Finds the selected parameter's entry, adding one at its first use; null when none is selected,
  // so a data entry then is ignored. The pointer holds only until the next entry is added, as the
  // vector may move.
  Parameter* SelectedParameter() {
    const int number = Selected();
    if (number == kNullParameter) return nullptr;
    for (Parameter& parameter : parameters) {
      if (parameter.kind == selected_kind && parameter.number == number) return &parameter;
    }
    return &parameters.emplace_back(Parameter{selected_kind, number, {}, {}, 0});
  }

  void Controller(int control, std::uint8_t value) {
    switch (control) {
      case kRpnMsb:
        // Each half replaces its own seven bits and keeps the other's: from 0x3FFF, an MSB of 0
        // gives 0x007F, and an LSB of 0 after it gives parameter 0.
        rpn = (rpn & 0x7F) | value << 7;
        selected_kind = ParameterKind::kRegistered;
        selection_touched = true;
        return;
      case kRpnLsb:
        rpn = (rpn & 0x3F80) | value;
        selected_kind = ParameterKind::kRegistered;
        selection_touched = true;
        return;
      case kNrpnMsb:
        nrpn = (nrpn & 0x7F) | value << 7;
        selected_kind = ParameterKind::kNonRegistered;
        selection_touched = true;
        return;
      case kNrpnLsb:
        nrpn = (nrpn & 0x3F80) | value;
        selected_kind = ParameterKind::kNonRegistered;
        selection_touched = true;
        return;
      case kDataEntryMsb:
        if (Parameter* parameter = SelectedParameter()) {
          parameter->msb = value;
          // The new value overrides what earlier steps did, so only the steps after it are sent.
          parameter->steps = 0;
        }
        return;
      case kDataEntryLsb:
        if (Parameter* parameter = SelectedParameter()) parameter->lsb = value;
        return;
      case kDataIncrement:
      case kDataDecrement:
        if (Parameter* parameter = SelectedParameter()) {
          // Only the balance is kept: three increments and one decrement leave 2, sent as two
          // increments.
          parameter->steps += control == kDataIncrement ? 1 : -1;
        }
        return;
      case kAllSoundOff:
      case kAllNotesOff:
        return;  // about notes, which the chase does not start
      case kResetAllControllers:
        // Controllers outside the list, such as volume (7) and pan (10), keep their values, and so
        // do the program and the parameters; of the parameters only the selection is dropped.
        for (int reset : kResetByResetAllControllers) controllers[reset].reset();
        pitch_bend.reset();
        pressure.reset();
        rpn = nrpn = kNullParameter;
        selection_touched = true;
        return;
      default:
        if (control >= kFirstModeMessage) {
          // One mode holds at a time.
          for (int mode = kFirstModeMessage; mode < midi::kControllerCount; ++mode)
            controllers[mode].reset();
        }
        controllers[control] = value;
    }
  }
};

// Packs the status into the low byte and the data bytes above it: 0xB0, 7, 100 becomes 0x6407B0.
// Time and tick are 0, as these messages have no place in the song.
SongEvent Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return {0, 0, std::uint32_t{status} | std::uint32_t{data1} << 8 | std::uint32_t{data2} << 16,
          SongEventKind::kChannel};
}

void Emit(const ChannelChase& chase, int channel, std::vector<SongEvent>& out) {
  const auto cc = [&](int control, int value) {
    out.push_back(Message(static_cast<std::uint8_t>(0xB0 | channel),
                          static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(value)));
  };
  // The bank counts only with the program change that follows it.
  for (int control : {kBankMsb, kBankLsb}) {
    if (chase.controllers[control]) cc(control, *chase.controllers[control]);
  }
  if (chase.program) {
    out.push_back(Message(static_cast<std::uint8_t>(0xC0 | channel), *chase.program, 0));
  }
  // Parameter selection and data entry never turn up here, since Controller returns before storing
  // them; sent as plain controllers they could change the wrong parameter.
  for (int control = 0; control < midi::kControllerCount; ++control) {
    if (control == kBankMsb || control == kBankLsb || !chase.controllers[control]) continue;
    cc(control, *chase.controllers[control]);
  }
  for (const Parameter& parameter : chase.parameters) {
    const bool registered = parameter.kind == ParameterKind::kRegistered;
    // The number goes out as two 7-bit halves: 136 is sent as MSB 1 and LSB 8.
    cc(registered ? kRpnMsb : kNrpnMsb, parameter.number >> 7);
    cc(registered ? kRpnLsb : kNrpnLsb, parameter.number & 0x7F);
    if (parameter.msb) cc(kDataEntryMsb, *parameter.msb);
    if (parameter.lsb) cc(kDataEntryLsb, *parameter.lsb);
    for (int step = 0; step < std::abs(parameter.steps); ++step) {
      cc(parameter.steps > 0 ? kDataIncrement : kDataDecrement, 0);
    }
  }
  // Sending the parameters moved the receiver's selection, so it is set again even when the song
  // ended with none selected; that goes out as 127/127.
  if (chase.selection_touched || !chase.parameters.empty()) {
    // Data entries after the start go where the song's own selection sends them.
    const int selected = chase.Selected();
    const bool registered = chase.selected_kind == ParameterKind::kRegistered;
    cc(registered ? kRpnMsb : kNrpnMsb, selected >> 7);
    cc(registered ? kRpnLsb : kNrpnLsb, selected & 0x7F);
  }
  // Comes after the parameters, so a bend range set through RPN 0 is already in force.
  if (chase.pitch_bend) {
    out.push_back(Message(static_cast<std::uint8_t>(0xE0 | channel),
                          static_cast<std::uint8_t>(*chase.pitch_bend & 0x7F),
                          static_cast<std::uint8_t>(*chase.pitch_bend >> 7)));
  }
  if (chase.pressure) {
    out.push_back(Message(static_cast<std::uint8_t>(0xD0 | channel), *chase.pressure, 0));
  }
}

}  // namespace

std::vector<SongEvent> ChaseMessages(const SongEvents& song, std::size_t end) {
  end = std::min(end, song.events.size());
  std::array<ChannelChase, midi::kChannelCount> channels{};
  std::vector<std::size_t> sysex;  // indexes into song.events
  for (std::size_t i = 0; i < end; ++i) {
    const SongEvent& event = song.events[i];
    if (event.kind == SongEventKind::kSysex) {
      if (midi::IsResetSysex(song.Sysex(event))) {
        // Whatever came before a reset no longer counts, on any channel. The reset itself is added
        // below, so it leads the list.
        sysex.clear();
        channels = {};
      }
      sysex.push_back(i);
      continue;
    }
    if (event.kind != SongEventKind::kChannel) continue;
    ChannelChase& chase = channels[event.Status() & 0x0F];
    switch (event.Status() >> 4) {
      case 0xB:
        chase.Controller(event.Data1(), event.Data2());
        break;
      case 0xC:
        chase.program = event.Data1();
        break;
      case 0xD:
        chase.pressure = event.Data1();
        break;
      case 0xE:
        // The low seven bits come first: data bytes 0 and 64 give 8192, the centre.
        chase.pitch_bend = static_cast<std::uint16_t>(event.Data1() | event.Data2() << 7);
        break;
      default:
        break;  // notes and key pressure belong to notes, which the chase does not start
    }
  }
  std::vector<SongEvent> out;
  out.reserve(sysex.size() + 64);
  // Sysex goes first, as a reset among it would undo channel messages sent earlier. These copies
  // still index the song's own sysex table, so they need that song to be sent.
  for (std::size_t i : sysex) out.push_back(song.events[i]);
  for (int channel = 0; channel < midi::kChannelCount; ++channel)
    Emit(channels[channel], channel, out);
  return out;
}

}  // namespace tessivo
