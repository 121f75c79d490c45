#include <cstdio>
#include <cstring>

#include "drives.h"
#include "form1.h"
#include "settings_record.h"

namespace tessivo {
namespace {

// The settings file, or empty when the program started without a working directory.
std::string SettingsFilePath() {
  const std::string_view folder(StartDirectory.data());
  return folder.empty() ? std::string() : SettingsPath(folder);
}

}  // namespace

void TForm1::StoreSettings(std::uint8_t flag) {
  const std::string path = SettingsFilePath();
  if (path.empty()) return;

  if (flag != 0) {
    Settings settings;
    settings.directory = DirectoryListBox1->Directory();
    settings.directory_drive = DirectoryListBox1->DriveLetter();
    settings.selector_drive = DriveComboBox1->DriveLetter();
    settings.file_drive = FileListBox1->DriveLetter();
    settings.file_directory = FileListBox1->Directory();
    settings.file_name = FileListBox1->FileName();
    // The window closes all the same; what was lost is said where a terminal shows it.
    if (const std::error_code error = WriteSettingsFile(path, EncodeSettings(settings))) {
      std::fprintf(stderr, "tessivo: the settings were not saved in %s: %s\n", path.c_str(),
                   error.message().c_str());
    }
    return;
  }

  const std::optional<SettingsRecord> record = ReadSettingsFile(path);
  if (!record) return;
  const Settings settings = DecodeSettings(*record);
  DirectoryListBox1->SetDirectory(settings.directory);
  DirectoryListBox1->SetDrive(settings.directory_drive);
  // Several drives share the letter '/': the selector shows the one the folder list is on.
  const std::string drive = DriveOfLetter(settings.selector_drive, DirectoryListBox1->Drive());
  if (!drive.empty()) DriveComboBox1->SetDrive(drive);
  FileListBox1->SetDrive(settings.file_drive);
  FileListBox1->SetDirectory(settings.file_directory);
  FileListBox1->SetFileName(settings.file_name);
}

}  // namespace tessivo
