#pragma once
// "Export as audio…" of the player's menu: a save dialog for the selected song (the format by
// the extension), then the song rendered on a thread of its own behind a progress dialog with
// Cancel. The export has a synth of its own: the window stays free and the playing song plays
// on. Cancel leaves no file; the end is told in a message.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "audio_file.h"
#include "song_render.h"

class QTimer;
class QWidget;

namespace tessivo {

class RenderTask;

// The file proposed for a song's audio: beside the song, named after it, as WAV; in the user's
// music folder (or home) when the song's folder cannot be written.
QString ProposedExportTarget(const QString& song);
// The chosen file, with the extension of the chosen type added when its name has none of the
// known ones.
QString ExportTarget(const QString& chosen, AudioContainer chosen_type);

// One export under way: its job and its progress dialog.
class ExportRun : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 100;
  static constexpr int kProgressSteps = 1000;

  ExportRun(QWidget* window, RenderRequest request);
  ~ExportRun() override;  // cancels a render still going and waits for it

  QProgressDialog* Dialog() const { return dialog_; }
  const RenderTask& Job() const { return *job_; }

 signals:
  // On the window's thread, once; `message` is what the user was told ("" after a cancel).
  void Finished(tessivo::RenderOutcome outcome, const QString& message);

 private:
  void Poll();

  QPointer<QWidget> window_;
  std::unique_ptr<RenderTask> job_;
  QPointer<QProgressDialog> dialog_;
  QTimer* timer_ = nullptr;
};

// How the player plays the song: the export renders it so.
struct ExportPlaySettings {
  int tempo_percent = 100;
  int transpose = 0;
  SynthEffects effects{};
};

class AudioExport : public QObject {
  Q_OBJECT

 public:
  explicit AudioExport(QObject* parent = nullptr);
  ~AudioExport() override;  // cancels the exports still running

  // The save dialog, then the export of `song` with the stack `soundfonts` (top first; empty:
  // the default stack).
  void Ask(QWidget* window, const std::string& song, const std::vector<std::string>& soundfonts,
           ExportPlaySettings play = {});
  // The export of `song` into `target` (the format by its extension), at once.
  ExportRun* Start(QWidget* window, const std::string& song, const std::string& target,
                   const std::vector<std::string>& soundfonts, ExportPlaySettings play = {});

  std::size_t Running() const { return runs_.size(); }

 signals:
  void Finished(tessivo::RenderOutcome outcome, const QString& message);

 private:
  std::vector<std::unique_ptr<ExportRun>> runs_;
};

}  // namespace tessivo
