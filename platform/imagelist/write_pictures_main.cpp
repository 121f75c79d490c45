// tessivo-pictures OUTPUT-FOLDER: writes each picture of ImageList1 as NN.png, exactly as
// GetBitmap draws it, the strip as strip.png and all of them on contact-sheet.png.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "contact_sheet.h"
#include "image_list.h"

// Returns 2 for a wrong argument count, 1 when the folder cannot be made, a picture is missing or
// a write fails, and 0 otherwise. The application object comes first because QPixmap needs it.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: tessivo-pictures OUTPUT-FOLDER\n");
    return 2;
  }
  const QDir folder(arguments[1]);
  if (!folder.mkpath(".")) {
    std::fprintf(stderr, "tessivo-pictures: cannot create %s\n", qPrintable(arguments[1]));
    return 1;
  }

  bool complete = true;
  bool written = true;
  for (int index = 0; index < tessivo::ImageList::kCount; ++index) {
    QPixmap bitmap;
    // The ratio is fixed at 1.0 so that the files do not depend on the screen. A missing picture
    // is still saved below, as the transparent bitmap GetBitmap leaves.
    if (!tessivo::ImageList1.GetBitmap(index, bitmap, 1.0)) {
      std::fprintf(stderr, "tessivo-pictures: picture %02d is missing\n", index);
      complete = false;
    }
    // The &= still runs each save after an earlier one has failed.
    written &= bitmap.save(folder.filePath(QString::asprintf("%02d.png", index)), "PNG");
  }
  written &= tessivo::ImageList1.Strip().save(folder.filePath("strip.png"), "PNG");
  written &=
      tessivo::ContactSheet(tessivo::ImageList1).save(folder.filePath("contact-sheet.png"), "PNG");
  if (!written)
    std::fprintf(stderr, "tessivo-pictures: cannot write into %s\n", qPrintable(arguments[1]));
  return complete && written ? 0 : 1;
}
