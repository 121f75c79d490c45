/*
 * Answers tooltip events on the channel rows' labels with what a row's channel asks for and what
 * the output plays for it. An event filter finds the row and shows its text. Where the synthesizer
 * has to be asked, the text first says so while the question goes to a worker; the answer returns
 * to the GUI thread by a queued call, which stores it and redraws the tooltip still up. Answers
 * are kept by question, so rows that ask the same thing share one.
 */
#include "row_tooltips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <filesystem>

#include "variation_table.h"
#include "window_bindings.h"

namespace tessivo {
namespace {

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

RowToolTips::RowToolTips(const std::array<QLabel*, kChannelRowCount>& panels,
                         const std::array<QLabel*, kChannelRowCount>& images,
                         ChannelRowWidgets& rows, QObject* parent)
    : QObject(parent), panels_(panels), images_(images), rows_(rows) {
  for (int row = 0; row < kChannelRowCount; ++row) {
    panels_[row]->installEventFilter(this);
    images_[row]->installEventFilter(this);
  }
}

// The worker goes first, while everything it calls back into still stands.
RowToolTips::~RowToolTips() {
  worker_.reset();
}

// The reset bytes are copied into a string, so the key owns them and compares by content. Whatever
// can alter an answer belongs in the key, or a stored answer would be given to a different
// question.
RowToolTips::Key RowToolTips::KeyOf(const SoundingQuestion& question) {
  const auto reset = question.song_reset.View();
  return {question.stack,        std::string(reset.begin(), reset.end()),
          question.request.channel, question.request.msb,
          question.request.lsb,     question.request.program,
          question.voice};
}

// Callers make sure the row has a request first, since it is dereferenced below.
RowSounding RowToolTips::SoundingOf(int row) {
  RowSounding sounding;
  const PlayerOutput output = output_ ? output_() : PlayerOutput{};
  switch (output.kind) {
    case PlayerOutput::Kind::kUnknown:
      return sounding;
    case PlayerOutput::Kind::kAlsaPort:
      sounding.state = RowSounding::State::kExternalPort;
      sounding.output = output.port;
      return sounding;
    case PlayerOutput::Kind::kSynth:
      break;
  }
  if (output.soundfont.empty()) {
    sounding.state =
        output.starting ? RowSounding::State::kSynthStarting : RowSounding::State::kNoSoundFont;
    return sounding;
  }
  const RowState& state = rows_.State(row);
  // An empty stack means the SoundFont alone, so it is asked about as a stack of one.
  SoundingQuestion question{output.stack.empty() ? SoundFontStack{{.path = output.soundfont}}
                                                 : output.stack,
                            state.song_reset, *state.request,
                            std::string(FindVariationName(
                                MsbLsb(state.request->msb, state.request->lsb),
                                state.request->program))};
  sounding.output = FileName(output.soundfont);
  // The key is built before the question is moved into Ask. This call still returns kAsking; a
  // later one finds the stored answer.
  const auto known = answers_.find(KeyOf(question));
  if (known == answers_.end()) {
    sounding.state = RowSounding::State::kAsking;
    Ask(std::move(question));
  } else if (!known->second.soundfont_loaded) {
    sounding.state = RowSounding::State::kNoSoundFont;
  } else if (!known->second.preset) {
    sounding.state = RowSounding::State::kSilent;
  } else {
    sounding.state = RowSounding::State::kPreset;
    sounding.preset = *known->second.preset;
  }
  return sounding;
}

void RowToolTips::Ask(SoundingQuestion question) {
  // A synth with a SoundFont is there to ask about: the module is in.
  if (!worker_) {
    worker_ = MakeSoundingAsker(
        [this](const SoundingQuestion& question, const SoundingAnswer& answer) {
          // From the worker's thread to the GUI thread; dropped once this object is gone.
          QMetaObject::invokeMethod(
              this, [this, question, answer] { TakeAnswer(question, answer); },
              Qt::QueuedConnection);
        });
  }
  if (worker_) worker_->Ask(std::move(question));
}

QString RowToolTips::ToolTip(int row) {
  if (row < 0 || row >= kChannelRowCount) return {};
  const RowState& state = rows_.State(row);
  if (!state.request) return {};
  return QString::fromStdString(RowToolTip(*state.request, state.caption, SoundingOf(row)));
}

void RowToolTips::RowChanged(int row) {
  // shown_row_ keeps its value when a tooltip goes away by itself, hence the second test.
  if (row == shown_row_ && QToolTip::isVisible()) Show(row, shown_over_);
}

void RowToolTips::TakeAnswer(const SoundingQuestion& question, const SoundingAnswer& answer) {
  // Cleared before the insert, so the new answer survives: with 1,024 kept, the next leaves a
  // store of one. A dropped answer is asked for again when a tooltip needs it.
  if (answers_.size() >= kAnswerCapacity) answers_.clear();
  answers_[KeyOf(question)] = answer;
  if (shown_row_ >= 0 && QToolTip::isVisible()) Show(shown_row_, shown_over_);
  emit Answered();
}

void RowToolTips::Show(int row, QWidget* over) {
  const QString text = ToolTip(row);
  // Row -1 and a row without a request both give an empty text, which takes the tooltip down and
  // forgets the row.
  if (text.isEmpty()) {
    shown_row_ = -1;
    QToolTip::hideText();
    return;
  }
  shown_row_ = row;
  shown_over_ = over;
  QToolTip::showText(shown_at_, text, over);
}

int RowToolTips::RowOf(const QObject* widget) const {
  for (int row = 0; row < kChannelRowCount; ++row) {
    if (panels_[row] == widget || images_[row] == widget) return row;
  }
  return -1;
}

bool RowToolTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
  const int row = RowOf(watched);
  // The first look at a song's rows asks about all of them; the row under the mouse last, so
  // that it is answered first.
  for (int other = 0; other < kChannelRowCount; ++other) {
    // Called for the question it may send; the result is dropped.
    if (other != row && rows_.State(other).request) SoundingOf(other);
  }
  // Kept so that a later redraw, which has no mouse event, appears at the same spot.
  shown_at_ = static_cast<QHelpEvent*>(event)->globalPos();
  Show(row, static_cast<QWidget*>(watched));
  return true;
}

}  // namespace tessivo
