/*
 * Checks the search for SoundFonts against a temporary tree of files and symbolic links. The
 * fixture builds the tree in its constructor and removes it in its destructor. The tests list
 * whole folders or ask for the first usable candidate, and expect paths with the links resolved.
 */
#include "soundfont_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Folders laid out as Debian lays out fluid-soundfont-gm: one file, reached through the
// default-GM alternatives and a link in a second folder.
class SoundFontFolders : public ::testing::Test {
 protected:
  SoundFontFolders() {
    std::string pattern = (fs::temp_directory_path() / "soundfonts-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern. The root is made canonical because the results
    // are resolved paths, which would not match if the temporary folder were itself reached
    // through a link.
    root_ = fs::canonical(::mkdtemp(pattern.data()));
    for (const char* folder : {"sf2", "sf3", "soundfonts", "alternatives"}) {
      fs::create_directory(root_ / folder);
    }
    std::ofstream(root_ / "sf2/FluidR3_GM.sf2") << "RIFF";
    std::ofstream(root_ / "sf2/TimGM6mb.sf2") << "RIFF";
    std::ofstream(root_ / "sf2/readme.txt") << "text";
    fs::create_symlink(root_ / "sf2/FluidR3_GM.sf2", root_ / "alternatives/default-GM.sf2");
    fs::create_symlink(root_ / "sf2/FluidR3_GM.sf2", root_ / "alternatives/default-GM.sf3");
    fs::create_symlink(root_ / "alternatives/default-GM.sf2", root_ / "sf2/default-GM.sf2");
    fs::create_symlink(root_ / "alternatives/default-GM.sf3", root_ / "sf3/default-GM.sf3");
    fs::create_symlink("../sf2/FluidR3_GM.sf2", root_ / "soundfonts/FluidR3_GM.sf2");
    fs::create_symlink(root_ / "sf2/removed.sf2", root_ / "soundfonts/gone.sf2");
  }
  ~SoundFontFolders() override { fs::remove_all(root_); }

  std::string Path(const char* relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(SoundFontFolders, ASoundFontReachedThroughSeveralLinksIsListedOnce) {
  // Four names in these folders lead to FluidR3_GM.sf2. The broken link, the text file and the
  // missing folder add nothing.
  EXPECT_EQ(ListSoundFontsIn({Path("sf2"), Path("sf3"), Path("soundfonts"), Path("missing")}),
            (std::vector<std::string>{Path("sf2/FluidR3_GM.sf2"), Path("sf2/TimGM6mb.sf2")}));
}

TEST_F(SoundFontFolders, TheSoundFontFoundIsTheFileItsLinksLeadTo) {
  EXPECT_EQ(FindSoundFontIn({Path("sf2/removed.sf2"), Path("sf2/default-GM.sf2")}),
            Path("sf2/FluidR3_GM.sf2"));
  // A folder is no candidate, though it exists, and a search without a find gives an empty string.
  EXPECT_EQ(FindSoundFontIn({Path("soundfonts/gone.sf2"), Path("sf2")}), "");
}

}  // namespace
}  // namespace tessivo
