#pragma once
// Where the player stands on the session bus, by the names of the media player interface
// that desktop panels and media keys speak (MPRIS 2).

namespace tessivo {

// The first window takes the name; a window started beside it takes the name followed by
// ".instance" and its process id, so that the desktop lists every window.
inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.tessivo";
inline constexpr char kMprisInstanceSuffix[] = ".instance";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// The track id of "no track".
inline constexpr char kMprisNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

}  // namespace tessivo
