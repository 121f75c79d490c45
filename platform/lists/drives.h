#pragma once
// The drives of the lists. Linux has no drive letters: a drive is a file system a user
// browses (the root, the home folder, mounted removable media), named by its root folder.
// Its letter, the first character of that root, is all the settings file keeps of it.

#include <string>
#include <string_view>
#include <vector>

namespace tessivo {

// The drives the selector offers, the root first.
const std::vector<std::string>& Drives();

// Reads the mounted file systems anew.
void RefreshDrives();

// Replaces the drives (tests use folders of their own); the root is always one of them.
void SetDrives(std::vector<std::string> roots);

// The drive that holds an absolute path: the listed root that is the longest leading part.
std::string DriveOf(std::string_view path);

// The first drive whose letter is `letter` ignoring case, preferring `preferred`; empty
// when no drive has that letter.
std::string DriveOfLetter(char letter, std::string_view preferred = {});

// The letter of a drive, or 0 for none.
char DriveLetter(std::string_view root);

// Letters are compared ignoring case, as drive letters are.
bool SameLetter(char a, char b);

// The drive's current folder: the last folder a list moved to on it, while it exists,
// otherwise its root.
std::string DriveFolder(const std::string& root);

// Notes `folder` as the current folder of its drive.
void RememberFolder(const std::string& folder);

}  // namespace tessivo
