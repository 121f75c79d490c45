#pragma once
// "kelv.cfg": one record of 10,240 bytes holding the three lists' drives, folders and selected
// file. No header, version or checksum; every byte no field covers is zero.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessivo {

inline constexpr std::size_t kSettingsRecordSize = 10'240;
inline constexpr std::size_t kSettingsTextSize = 1'024;  // a text field: up to 1,023 bytes and NUL
inline constexpr std::string_view kSettingsFileName = "kelv.cfg";

// Field offsets within the record.
inline constexpr std::size_t kDirectoryOffset = 0;
inline constexpr std::size_t kDirectoryDriveOffset = 1'024;
inline constexpr std::size_t kSelectorDriveOffset = 2'048;
inline constexpr std::size_t kFileDriveOffset = 3'072;
inline constexpr std::size_t kFileDirectoryOffset = 4'096;
inline constexpr std::size_t kFileNameOffset = 5'120;

using SettingsRecord = std::array<char, kSettingsRecordSize>;

struct Settings {
  std::string directory;       // DirectoryListBox1.Directory
  char directory_drive = 0;    // DirectoryListBox1.Drive
  char selector_drive = 0;     // DriveComboBox1.Drive
  char file_drive = 0;         // FileListBox1.Drive
  std::string file_directory;  // FileListBox1.Directory
  std::string file_name;       // FileListBox1.FileName
  friend bool operator==(const Settings&, const Settings&) = default;
};

// A text longer than 1,023 bytes is stored empty rather than cut into another path.
SettingsRecord EncodeSettings(const Settings& settings);

// A text field without a NUL in its 1,024 bytes reads as empty.
Settings DecodeSettings(const SettingsRecord& record);

// "kelv.cfg" in `folder`.
std::string SettingsPath(std::string_view folder);

// Replaces the file at `path` with the record: written to a temporary file in the same folder
// (owner read and write only), then renamed over it, so a failed write leaves the old file and
// no temporary one. Answers the system's reason when the file was not replaced; a file-size
// limit too small for the record is such a reason, found before anything is written.
std::error_code WriteSettingsFile(const std::string& path, const SettingsRecord& record);

// Up to 10,240 bytes of the file; the bytes a shorter file lacks are zero. Nothing when the
// file cannot be opened.
std::optional<SettingsRecord> ReadSettingsFile(const std::string& path);

}  // namespace tessivo
