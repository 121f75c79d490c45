/*
 * Passes a change of drive or folder down the chain: drive box, then folder list, then file list.
 */
#include "form1.h"

namespace tessivo {

void TForm1::DriveComboBox1Change(QObject* /*Sender*/) {
  DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
  FileListBox1->SetDrive(DirectoryListBox1->Drive());
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
}

void TForm1::DirectoryListBox1Change(QObject* /*Sender*/) {
  FileListBox1->SetDirectory(DirectoryListBox1->Directory());
}

}  // namespace tessivo
