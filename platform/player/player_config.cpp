#include "player_config.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace tessivo {
namespace {

// Two players writing at once (one without the session bus, say) take turns; one that holds
// the lock longer than this is taken to be stuck, and this write is given up.
constexpr int kLockWaitMs = 1000;

// Asked without opening the file: opening a pipe would wait for a writer.
bool SmallRegularFile(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size <= kPlayerConfigMaxBytes;
}

}  // namespace

QString PlayerConfigFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/tessivo/player.conf";
}

PlayerConfigValues ReadPlayerConfig(const QString& path) {
  PlayerConfigValues values;
  if (!SmallRegularFile(path)) return values;
  const QSettings settings(path, QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
  return values;
}

QVariant ReadPlayerConfigValue(const QString& path, const QString& key, const QVariant& fallback) {
  return ReadPlayerConfig(path).value(key, fallback);
}

bool UpdatePlayerConfig(const QString& path, const PlayerConfigValues& changes) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QLockFile lock(path + ".lock");
  if (!lock.tryLock(kLockWaitMs)) return false;
  PlayerConfigValues values = ReadPlayerConfig(path);
  for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
    if (change.value().isNull()) {
      values.remove(change.key());
    } else {
      values.insert(change.key(), change.value());
    }
  }
  QTemporaryFile fresh(folder + "/.player.conf.XXXXXX");
  if (!fresh.open()) return false;
  fresh.close();
  {
    QSettings settings(fresh.fileName(), QSettings::IniFormat);
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
      settings.setValue(value.key(), value.value());
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) return false;
  }
  if (std::rename(QFile::encodeName(fresh.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0) {
    return false;
  }
  fresh.setAutoRemove(false);  // it is the file now
  return true;
}

}  // namespace tessivo
