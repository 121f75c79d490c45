/*
 * Gives the window's controls the names and descriptions that screen readers speak. It reaches
 * them through the form, so they must exist before the call.
 */
#include "accessible_names.h"

#include "form1.h"

namespace tessivo {

void NameControlsForScreenReaders(TForm1& form) {
  form.setAccessibleName(QStringLiteral("Tessivo"));
  // The player buttons name themselves (media_player_accessible.h).
  form.MediaPlayer1->setAccessibleName(QStringLiteral("Player"));
  form.DriveComboBox1->setAccessibleName(QStringLiteral("Drive"));
  form.DirectoryListBox1->setAccessibleName(QStringLiteral("Folders"));
  form.FileListBox1->setAccessibleName(QStringLiteral("Songs"));
  form.ListBox1->setAccessibleName(QStringLiteral("Text events of the song"));
  form.ScrollBar1->setAccessibleName(QStringLiteral("Position in seconds"));
  // The panels get a description and no name, since their name is to be the text they show.
  form.Panel1->setAccessibleDescription(QStringLiteral("Song file"));
  form.Panel2->setAccessibleDescription(QStringLiteral("Elapsed and total time"));
  form.Panel21->setAccessibleDescription(QStringLiteral("MIDI standard of the song"));
  for (int row = 0; row < kChannelRowCount; ++row) {
    // Rows count from 0 in the code and from 1 in speech: row 0 is "Channel row 1".
    form.RowPanel(row)->setAccessibleDescription(QStringLiteral("Channel row %1").arg(row + 1));
    form.RowImage(row)->setAccessibleName(QStringLiteral("Instrument picture %1").arg(row + 1));
  }
}

}  // namespace tessivo
