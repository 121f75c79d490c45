/*
 * Presents one self-painted widget to Qt's accessibility layer as a bar with child buttons. Qt
 * calls the installed factory, which answers for TMediaPlayer with an interface for the bar. That
 * interface makes a button's interface when it is first asked for, registers it with Qt and keeps
 * its id until its own end. A button stores just the player and an index: it asks the player for
 * geometry and focus, and hands actions back to it.
 */
#include "media_player_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <array>

#include "media_player.h"

namespace tessivo {
namespace {

// The index into this table is also cast to TMPBtnType, so the names must stay in the order of
// that enum.
constexpr std::array<const char*, kPlayerButtonCount> kButtonNames = {"Play", "Stop", "Next",
                                                                      "Prev"};

// One of the four buttons: no widget of its own, so the bar's interface makes and keeps it.
class PlayerButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PlayerButtonAccessible(TMediaPlayer* player, int index) : player_(player), index_(index) {}

  bool isValid() const override { return player_ != nullptr; }
  // With no QObject behind it, a button cannot be looked up by object, so the bar registers it and
  // finds it by id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return player_ ? player_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(player_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return QString::fromLatin1(kButtonNames[index_]);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Screen coordinates, as Qt expects: in a bar 200 wide whose corner is at (300, 40), button 2
  // starts at 100 and is reported at (400, 40), 50 wide.
  QRect rect() const override {
    if (!player_) return {};
    const QRect local = player_->ButtonRect(static_cast<TMPBtnType>(index_));
    return QRect(player_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PushButton; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!player_) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    // The player remembers its focus button while the keyboard is elsewhere, so the bar's own
    // focus counts too.
    state.focused = player_->hasFocus() && player_->FocusedButton() == index_;
    state.invisible = !player_->isVisible();
    state.disabled = !player_->isEnabled();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast must come before the conversion to void*: the action base lies at another address
    // than the first base.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  void doAction(const QString& action) override {
    if (!player_) return;
    if (action == pressAction()) {
      player_->PressButton(static_cast<TMPBtnType>(index_));
    } else if (action == setFocusAction()) {
      player_->FocusButton(static_cast<TMPBtnType>(index_));
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the player is destroyed, so a button interface that outlives it reports
  // itself invalid.
  QPointer<TMediaPlayer> player_;
  int index_;
};

class MediaPlayerAccessible : public QAccessibleWidget {
 public:
  explicit MediaPlayerAccessible(TMediaPlayer* player)
      : QAccessibleWidget(player, QAccessible::ToolBar) {}
  // The registered buttons are not QObject children of the bar, so nothing else here would delete
  // them; id 0 marks one never asked for.
  ~MediaPlayerAccessible() override {
    for (QAccessible::Id id : children_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return QStringLiteral("Player");
    }
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return kPlayerButtonCount; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= kPlayerButtonCount) return nullptr;
    QAccessible::Id& id = children_[static_cast<std::size_t>(index)];
    if (id == 0) {
      id = QAccessible::registerAccessibleInterface(
          new PlayerButtonAccessible(static_cast<TMediaPlayer*>(widget()), index));
    }
    return QAccessible::accessibleInterface(id);
  }
  // Looks without creating: a button that has no id yet cannot be the interface passed in.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int index = 0; index < kPlayerButtonCount; ++index) {
      const QAccessible::Id id = children_[static_cast<std::size_t>(index)];
      if (id != 0 && QAccessible::accessibleInterface(id) == child) return index;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const auto* player = static_cast<const TMediaPlayer*>(widget());
    const int index = player->ButtonAt(player->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const auto* player = static_cast<const TMediaPlayer*>(widget());
    return player->hasFocus() ? child(player->FocusedButton()) : nullptr;
  }

 private:
  mutable std::array<QAccessible::Id, kPlayerButtonCount> children_{};
};

// Qt tries an object's own class name and then those of its bases, so the cast also holds for a
// subclass; null leaves other classes to other factories.
QAccessibleInterface* MakeMediaPlayerAccessible(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String(TMediaPlayer::staticMetaObject.className())) return nullptr;
  return new MediaPlayerAccessible(static_cast<TMediaPlayer*>(object));
}

}  // namespace

void InstallMediaPlayerAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&MakeMediaPlayerAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace tessivo
