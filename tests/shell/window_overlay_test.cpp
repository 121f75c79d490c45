// The level and the news that needs no answer show for a moment inside the window, where they
// can be seen and heard: clear of the player buttons and the standard indicator.
#include "window_overlay.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QTest>

#include "form_fixture.h"
#include "scoped_environment.h"

namespace tessivo {
namespace {

class WindowOverlayTest : public testing::FormTest {
 protected:
  WindowOverlayTest() : config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()) {}
  void SetUp() override {
    Create();
    form_->Timer1->stop();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    overlay_ = form_->findChild<WindowOverlay*>();
    ASSERT_NE(overlay_, nullptr);
  }

  // The overlay on show, within the client area and clear of the two controls of the top bar.
  void ExpectShownInPlace(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(overlay_->isVisible());
    const QRect shown = overlay_->geometry();
    EXPECT_TRUE(form_->rect().contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    EXPECT_FALSE(shown.intersects(form_->MediaPlayer1->geometry()));
    EXPECT_FALSE(shown.intersects(form_->Panel21->geometry()));
  }

  // The room the text has inside the overlay.
  QRect TextRoom() const {
    return overlay_->rect().adjusted(WindowOverlay::kPaddingPixels, WindowOverlay::kPaddingPixels,
                                     -WindowOverlay::kPaddingPixels,
                                     -WindowOverlay::kPaddingPixels);
  }

  testing::ScopedEnvironment config_;
  WindowOverlay* overlay_ = nullptr;
};

// It stood at x = 788 of the 790-pixel window, beside the player buttons: nothing showed.
TEST_F(WindowOverlayTest, TheLevelLabelCanBeSeenInsideTheWindow) {
  for (const auto& [key, modifiers, shown] :
       {std::tuple{Qt::Key_Minus, Qt::KeyboardModifiers{}, "Volume 90 %"},
        std::tuple{Qt::Key_Plus, Qt::KeyboardModifiers{Qt::ShiftModifier}, "Volume 100 %"},
        std::tuple{Qt::Key_M, Qt::KeyboardModifiers{}, "Muted (100 %)"}}) {
    form_->FileListBox1->setFocus();
    QTest::keyClick(form_->FileListBox1, key, modifiers);
    ASSERT_EQ(overlay_->Text().toStdString(), shown);
    ExpectShownInPlace(shown);
    // All of the text, on one line, inside the overlay.
    const QRect text = QFontMetrics(overlay_->font()).boundingRect(overlay_->Text());
    EXPECT_LE(text.width(), TextRoom().width()) << shown;
    EXPECT_LE(text.height(), TextRoom().height()) << shown;
  }
}

TEST_F(WindowOverlayTest, AnyTextStaysInsideTheWindowWrappedOrCutShort) {
  const QString sentence = QStringLiteral(
      "The SoundFont \"/home/someone/sounds/chosen.sf2\" could not be read (it is not a regular "
      "file); the one found on this system plays instead: /usr/share/sounds/sf2/FluidR3_GM.sf2.");
  const struct {
    const char* what;
    QString text;
    bool whole;
  } cases[] = {
      {"a sentence", sentence, true},
      {"lines", QStringLiteral("one\ntwo\nthree"), true},
      {"a path as long as Linux allows, without a space",
       QStringLiteral("/") + QString(4095, QLatin1Char('x')), false},
      {"more sentences than the window holds", sentence.repeated(40), false},
  };
  for (const auto& c : cases) {
    form_->ShowNotice(c.text);
    ExpectShownInPlace(c.what);
    EXPECT_LE(overlay_->width(), WindowOverlay::kMaxWidthPixels) << c.what;
    const QString shown = overlay_->ShownText();
    if (c.whole) {
      EXPECT_EQ(shown, c.text) << c.what;
      // Wrapped at its words, it fits the room.
      const QRect drawn =
          QFontMetrics(overlay_->font()).boundingRect(TextRoom(), Qt::TextWordWrap, shown);
      EXPECT_LE(drawn.height(), TextRoom().height()) << c.what;
    } else {
      EXPECT_LT(shown.size(), c.text.size()) << c.what;
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.what;
      EXPECT_TRUE(c.text.startsWith(shown.left(20))) << c.what;
    }
  }
}

TEST_F(WindowOverlayTest, AScreenReaderMeetsItAsAnAlertWithItsText) {
  form_->ShowNotice(QStringLiteral("Volume 70 %"));
  QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(overlay_);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  EXPECT_EQ(alert->text(QAccessible::Name).toStdString(), "Volume 70 %");
  EXPECT_FALSE(alert->state().invisible);
}

TEST_F(WindowOverlayTest, ItGoesByItselfAndAtAPress) {
  form_->ShowNotice(QStringLiteral("Volume 70 %"));
  ASSERT_TRUE(overlay_->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!overlay_->isVisible(), WindowOverlay::kMinShownMs * 4);
  form_->ShowNotice(QStringLiteral("A longer note, to be read before it goes."));
  QTest::mouseClick(overlay_, Qt::LeftButton);
  EXPECT_FALSE(overlay_->isVisible());
}

}  // namespace
}  // namespace tessivo
