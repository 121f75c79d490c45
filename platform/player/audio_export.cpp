/*
 * Exports a song to an audio file in the background while the window stays usable. AudioExport
 * asks for a target, turns the choices into a RenderRequest and keeps one ExportRun for each
 * export until it ends, so several can run at once. A run starts its render job, polls it from a
 * timer, shows the progress and finally emits Finished, which AudioExport passes on after letting
 * go of the run. Dialog and window may vanish first, so Poll tests both before use.
 */
#include "audio_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

#include "local_text.h"
#include "soundfont_search.h"
#include "synth_module.h"

namespace tessivo {
namespace {

struct ExportType {
  const char* filter;
  AudioContainer container;
};

// Ask builds its filter list in this order, so a filter's position there is also its index here.
constexpr std::array<ExportType, 3> kExportTypes = {{
    {QT_TRANSLATE_NOOP("AudioExport", "WAV audio (*.wav)"), AudioContainer::kWav},
    {QT_TRANSLATE_NOOP("AudioExport", "FLAC audio (*.flac)"), AudioContainer::kFlac},
    {QT_TRANSLATE_NOOP("AudioExport", "Ogg Vorbis audio (*.ogg)"), AudioContainer::kOgg},
}};

QString Extension(AudioContainer container) {
  return QString::fromLatin1(ContainerExtension(container));
}

QString FileNameOf(const std::string& path) {
  return QFileInfo(FromLocal(path)).fileName();
}

}  // namespace

// Only the last extension is replaced: "a.b.mid" gives "a.b.wav". A song folder that is missing or
// read-only gives way to the music folder, then to the home folder.
QString ProposedExportTarget(const QString& song) {
  const QFileInfo info(song);
  const QString name = info.completeBaseName() + "." + Extension(AudioContainer::kWav);
  QString folder = info.absolutePath();
  if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  }
  return QDir(folder).filePath(name);
}

// A known audio extension the user typed wins over the chosen type. Otherwise the extension is
// added, not swapped, so a dot within the name survives.
QString ExportTarget(const QString& chosen, AudioContainer chosen_type) {
  if (ContainerForPath(ToLocal(chosen))) return chosen;
  return chosen + "." + Extension(chosen_type);
}

ExportRun::ExportRun(QWidget* window, RenderRequest request)
    : window_(window), job_(StartRenderTask(std::move(request))) {
  // Read back from the job, since request has been moved from.
  const RenderRequest& started = job_->Request();
  dialog_ = new QProgressDialog(window);
  dialog_->setWindowTitle(tr("Export as audio"));
  dialog_->setLabelText(
      tr("Exporting \"%1\" to \"%2\"…").arg(FileNameOf(started.song), FromLocal(started.target)));
  dialog_->setCancelButtonText(tr("Cancel"));
  dialog_->setRange(0, kProgressSteps);
  // Otherwise reaching the last step would hide and reset the dialog before Poll has handled the
  // result.
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  // The window stays free: a song may be chosen and played while this one is exported.
  dialog_->setWindowModality(Qt::NonModal);
  dialog_->setMinimumDuration(0);
  dialog_->setValue(0);
  dialog_->show();
  // The dialog hides itself; the render stops at its next chunk and takes its file with it.
  connect(dialog_, &QProgressDialog::canceled, this, [this] { job_->Cancel(); });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &ExportRun::Poll);
  timer_->start(kPollMs);
}

ExportRun::~ExportRun() {
  job_.reset();
  // The window, as the dialog's parent, may have deleted it already; the pointer is then null and
  // the delete does nothing.
  delete dialog_.data();
}

void ExportRun::Poll() {
  if (!job_->Finished()) {
    if (dialog_) dialog_->setValue(static_cast<int>(job_->Progress() * kProgressSteps));
    return;
  }
  timer_->stop();
  // Both references point into job_, so the run must outlive the emit below; Start's handler
  // therefore only schedules its deletion.
  const RenderResult& result = job_->Result();
  const RenderRequest& request = job_->Request();
  QString message;
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (result.outcome) {
    case RenderOutcome::kRendered: {
      // At 44,100 frames a second, 2,646,000 frames make 60 seconds; dividing as doubles keeps the
      // fraction.
      const double seconds =
          static_cast<double>(result.frames) / static_cast<double>(request.format.sample_rate);
      message = tr("\"%1\" is exported to \"%2\": %3 of audio.")
                    .arg(FileNameOf(request.song), FromLocal(request.target),
                         FromLocal(FormatAudioLength(seconds)));
      if (!result.notice.empty()) message += " " + FromLocal(result.notice);
      break;
    }
    case RenderOutcome::kCancelled:
      break;  // the user knows, and there is no file
    case RenderOutcome::kFailed:
    case RenderOutcome::kSoundFontFailed:
      icon = QMessageBox::Warning;
      message =
          tr("\"%1\" was not exported. %2").arg(FileNameOf(request.song), FromLocal(result.error));
      break;
  }
  if (dialog_) {
    dialog_->hide();
    dialog_->deleteLater();
  }
  // A cancelled run leaves the message empty and shows no box, yet Finished is still emitted.
  if (!message.isEmpty() && window_) {
    auto* box = new QMessageBox(icon, tr("Export as audio"), message, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Told, not asked: the window goes on taking input while the message waits for its OK.
    box->setWindowModality(Qt::NonModal);
    box->show();
  }
  emit Finished(result.outcome, message);
}

AudioExport::AudioExport(QObject* parent) : QObject(parent) {}

AudioExport::~AudioExport() = default;

void AudioExport::Ask(QWidget* window, const std::string& song,
                      const std::vector<std::string>& soundfonts, ExportPlaySettings play) {
  QFileDialog dialog(window, tr("Export as audio"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const ExportType& type : kExportTypes) filters << tr(type.filter);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(Extension(AudioContainer::kWav));
  dialog.selectFile(ProposedExportTarget(FromLocal(song)));
  // The default suffix follows the filter; one not found gives -1, which the max turns into entry
  // 0, WAV.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
    const auto index = static_cast<std::size_t>(std::max<qsizetype>(0, filters.indexOf(f)));
    dialog.setDefaultSuffix(Extension(kExportTypes[index].container));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  const auto index = static_cast<std::size_t>(
      std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
  const QString chosen = dialog.selectedFiles().constFirst();
  const QString target = ExportTarget(chosen, kExportTypes[index].container);
  // The dialog asked about the name as typed; a name with the extension added is asked here.
  if (target != chosen && QFileInfo::exists(target) &&
      QMessageBox::question(window, tr("Export as audio"),
                            tr("\"%1\" already exists. Replace it?").arg(target)) !=
          QMessageBox::Yes) {
    return;
  }
  Start(window, song, ToLocal(target), soundfonts, play);
}

ExportRun* AudioExport::Start(QWidget* window, const std::string& song, const std::string& target,
                              const std::vector<std::string>& soundfonts, ExportPlaySettings play) {
  RenderRequest request;
  request.song = song;
  request.target = target;
  // An empty list means the default stack, not a render without soundfonts.
  request.soundfonts = soundfonts.empty() ? DefaultSoundFontStack() : soundfonts;
  request.format.container = ContainerForPath(target).value_or(AudioContainer::kWav);
  request.tempo_percent = play.tempo_percent;
  request.transpose = play.transpose;
  request.effects = play.effects;
  auto run = std::make_unique<ExportRun>(window, std::move(request));
  ExportRun* started = run.get();
  connect(started, &ExportRun::Finished, this,
          [this, started](RenderOutcome outcome, const QString& message) {
            // Looked up by pointer, as positions in runs_ shift when other runs end.
            const auto at = std::find_if(runs_.begin(), runs_.end(), [started](const auto& run) {
              return run.get() == started;
            });
            if (at != runs_.end()) {
              at->release()->deleteLater();  // it is still in its own signal
              runs_.erase(at);
            }
            emit Finished(outcome, message);
          });
  // Stored after connecting, which is early enough: Finished comes from a timer, so not before
  // control returns to the event loop.
  runs_.push_back(std::move(run));
  // runs_ keeps ownership; the pointer is good only until shortly after Finished.
  return started;
}

}  // namespace tessivo
