#pragma once
// A folder tree of its own for one test, entered as the working directory and removed after.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tessivo::testing {

class TempTree {
 public:
  TempTree() : previous_(std::filesystem::current_path()) {
    EXPECT_TRUE(dir_.isValid());
    root_ = std::filesystem::canonical(dir_.path().toStdString()).string();
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Removed here, by bytes: the toolkit cannot name files whose names are not in the locale.
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Absolute path of a part of the tree ("" for its root).
  std::string Path(std::string_view relative = {}) const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
  }

  std::string Folder(std::string_view relative) const {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }

  std::string File(std::string_view relative, std::string_view bytes = {}) const {
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Makes a part of the tree the working directory.
  void Enter(std::string_view relative = {}) const {
    std::filesystem::current_path(Path(relative));
  }

 private:
  std::filesystem::path previous_;
  QTemporaryDir dir_;
  std::string root_;
};

}  // namespace tessivo::testing
