#pragma once
// player.conf, the player's own configuration in the user's configuration folder, apart from the
// window's settings file. Several parts of the player keep keys there (the device and its
// SoundFont, the level, the song view's place, ...): every write goes through
// UpdatePlayerConfig, which keeps every key it is not asked to change. Qt Core only.

#include <QString>
#include <QVariantMap>

namespace tessivo {

// The file is a few short lines: one larger than this (a damaged one, or something else in its
// place) is not read, and counts as empty until the next write replaces it.
inline constexpr qint64 kPlayerConfigMaxBytes = 64 * 1024;

// $XDG_CONFIG_HOME/tessivo/player.conf.
QString PlayerConfigFilePath();

// Keys are "group/name" ("player/volume"); values as QSettings reads them back (a number reads
// back as its text).
using PlayerConfigValues = QVariantMap;

// Every key of the file; none when it is missing, larger than kPlayerConfigMaxBytes or not a
// regular file (a pipe in its place is never waited on).
PlayerConfigValues ReadPlayerConfig(const QString& path);
// One value, or `fallback` when the file does not have it.
QVariant ReadPlayerConfigValue(const QString& path, const QString& key,
                               const QVariant& fallback = {});

// Sets the keys of `changes` (a null QVariant removes its key) and keeps all the others. The
// file is written beside the old one and renamed over it, so that a reader never sees half of
// it. False when it cannot be written; the values then hold for this run only.
bool UpdatePlayerConfig(const QString& path, const PlayerConfigValues& changes);

}  // namespace tessivo
