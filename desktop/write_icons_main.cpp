// tessivo-icons SOURCE.svg OUTPUT-FOLDER NAME SIZE...: renders the application icon as
// OUTPUT-FOLDER/SIZExSIZE/apps/NAME.png for each size, the layout of an icon theme.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

constexpr int kLargestSize = 1024;

QImage Render(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Sizes that are not a multiple of the drawing's grid blend the edge pixels instead of
  // dropping whole rows of them.
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() < 5) {
    std::fprintf(stderr, "usage: tessivo-icons SOURCE.svg OUTPUT-FOLDER NAME SIZE...\n");
    return 2;
  }
  QSvgRenderer renderer(arguments[1]);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "tessivo-icons: %s is not a readable SVG drawing\n",
                 qPrintable(arguments[1]));
    return 1;
  }
  const QDir output(arguments[2]);
  const QString& name = arguments[3];
  for (qsizetype i = 4; i < arguments.size(); ++i) {
    bool number = false;
    const int size = arguments[i].toInt(&number);
    if (!number || size < 1 || size > kLargestSize) {
      std::fprintf(stderr, "tessivo-icons: %s is not a size from 1 to %d\n",
                   qPrintable(arguments[i]), kLargestSize);
      return 2;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (!output.mkpath(folder) || !Render(renderer, size).save(path, "PNG")) {
      std::fprintf(stderr, "tessivo-icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
