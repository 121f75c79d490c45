// The drawings themselves: small SVGs a person can edit, kept plain so that they render the
// same everywhere.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include "image_list.h"
#include "picture_resources.h"
#include "picture_rules.h"

namespace tessivo {
namespace {

using testing::kPlainPicture;

// Elements that bring in text, outside files, blends or see-through parts.
const QSet<QString> kForbiddenElements = {"text",           "tspan",          "image",   "use",
                                          "linearGradient", "radialGradient", "pattern", "filter",
                                          "mask",           "foreignObject",  "style",   "script",
                                          "clipPath",       "switch",         "symbol",  "a"};
// Names are compared without their namespace prefix, so "href" also catches xlink:href.
const QSet<QString> kForbiddenAttributes = {"opacity", "fill-opacity", "stroke-opacity", "style",
                                            "href"};

// Accepts "none" or a colour written with a leading #. QColor would also understand names such as
// "red", so validity alone is not enough. The plain picture may use its silver and nothing else;
// the others may use the palette and the accents, but not that silver.
bool IsAllowedColour(QStringView value, int index) {
  if (value == u"none") return true;
  const QColor colour(value.toString());
  if (!colour.isValid() || !value.startsWith(u'#')) return false;
  const QRgb rgb = colour.rgb();
  if (index == kPlainPicture) return rgb == testing::kPlainSquare;
  return testing::IsPaletteColour(rgb) || testing::IsAccentColour(rgb);
}

// The parameter is the picture's index, which makes each drawing a test of its own and lets the
// rest run when one fails.
class PictureSource : public ::testing::TestWithParam<int> {};

// Reads the file once from front to back, so the order of the steps matters: the root element,
// then the background as its first child, then whatever is drawn on top.
TEST_P(PictureSource, IsAPlainThirtyFiveSquareSvgOnItsBackground) {
  const int index = GetParam();
  QFile file(PictureResourcePath(index));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "picture " << index << " is missing";
  QXmlStreamReader xml(&file);

  ASSERT_TRUE(xml.readNextStartElement());
  ASSERT_EQ(xml.name(), u"svg");
  // Taken before the reader moves on, since the reader's attributes belong to its current element.
  const QXmlStreamAttributes root = xml.attributes();
  EXPECT_EQ(root.value("width"), u"35");
  EXPECT_EQ(root.value("height"), u"35");
  EXPECT_EQ(root.value("viewBox"), u"0 0 35 35");

  ASSERT_TRUE(xml.readNextStartElement()) << "picture " << index << " is empty";
  EXPECT_EQ(xml.name(), u"rect");
  EXPECT_EQ(xml.attributes().value("width"), u"35");
  EXPECT_EQ(xml.attributes().value("height"), u"35");
  // In decimal these are 192 and 196 per channel, the values of kPlainSquare and kBackground.
  EXPECT_EQ(xml.attributes().value("fill"), index == kPlainPicture ? u"#c0c0c0" : u"#c4c4c4");
  // Moves to the end of the background element, so that the count below starts with what follows
  // it.
  xml.skipCurrentElement();

  int drawn = 0;
  while (!xml.atEnd()) {
    // End tags, white space and comments are passed over. Nested elements are start elements too,
    // so the rules reach inside groups.
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    ++drawn;
    const QString element = xml.name().toString();
    EXPECT_FALSE(kForbiddenElements.contains(element))
        << "picture " << index << ": " << element.toStdString();
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
      const QString name = attribute.name().toString();
      EXPECT_FALSE(kForbiddenAttributes.contains(name))
          << "picture " << index << ": " << element.toStdString() << " " << name.toStdString();
      if (name == u"fill" || name == u"stroke") {
        EXPECT_TRUE(IsAllowedColour(attribute.value(), index))
            << "picture " << index << ": " << name.toStdString() << "="
            << attribute.value().toString().toStdString();
      }
    }
  }
  // Malformed XML also ends the loop above, so without this check a broken file could pass on the
  // part that was read.
  EXPECT_FALSE(xml.hasError()) << "picture " << index << ": " << xml.errorString().toStdString();
  if (index == kPlainPicture) {
    EXPECT_EQ(drawn, 0) << "the plain square has something drawn on it";
  } else {
    EXPECT_GT(drawn, 0) << "picture " << index << " shows nothing but its background";
  }
}

// Range leaves out its upper end, so the indices run from 0 to kCount - 1.
INSTANTIATE_TEST_SUITE_P(AllPictures, PictureSource, ::testing::Range(0, ImageList::kCount));

}  // namespace
}  // namespace tessivo
