// Paths to file URIs and back, byte for byte, as the desktop hands them to the player.
#include "file_uri.h"

#include <gtest/gtest.h>

namespace tessivo {
namespace {

TEST(FileUri, EveryByteOfAPathSurvivesTheTrip) {
  const struct {
    std::string path;
    std::string uri;
  } cases[] = {
      {"/music/song.mid", "file:///music/song.mid"},
      {"/my songs/a&b #1?.mid", "file:///my%20songs/a%26b%20%231%3F.mid"},
      {"/caf\xC3\xA9/x.mid", "file:///caf%C3%A9/x.mid"},  // UTF-8
      {"/caf\xE9/x.mid", "file:///caf%E9/x.mid"},         // a name in no UTF-8 at all
      {"/100%.mid", "file:///100%25.mid"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathToFileUri(c.path), c.uri);
    EXPECT_EQ(FileUriToPath(c.uri), c.path) << c.uri;
  }
}

TEST(FileUri, WhatOthersSendIsReadAsTheStandardSays) {
  const struct {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file://localhost/music/a.mid", "/music/a.mid"},
      {"FILE://LocalHost/music/a.mid", "/music/a.mid"},
      {"file:/music/a.mid", "/music/a.mid"},
      {"file:///music/%e9t%C3%a9.mid", "/music/\xE9t\xC3\xA9.mid"},  // either case of hex
      {"file:///music/a.mid?query#fragment", "/music/a.mid"},
      {"file:///music/a.mid#part", "/music/a.mid"},
      {"http://example.org/a.mid", std::nullopt},
      {"file://other-host/a.mid", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:music/a.mid", std::nullopt},
      {"/music/a.mid", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz.mid", std::nullopt},
      {"file:///a%00.mid", std::nullopt},  // no path holds a NUL
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUriToPath(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace tessivo
