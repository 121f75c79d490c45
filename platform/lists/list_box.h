#pragma once
// A list box of text lines with a fixed item height, the base of the folder and file lists.
// Lines are always plain text: a name with markup in it shows as written. The lines live in one
// vector behind a model of the list's own and are replaced all at once, so that a folder of a
// hundred thousand files lists, and lists again, in linear time.

#include <QIcon>
#include <QListView>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessivo {

// Item data: how many pixels an item stands in from the left edge.
inline constexpr int kIndentRole = Qt::UserRole + 16;

// One line: the text shown and, in the lists of the file system, the bytes it stands for (a name
// or a path, as the system spells it), how far it stands in and its icon.
class ListItem {
 public:
  explicit ListItem(QString text, std::string bytes = {}, int indent = 0, QIcon icon = {})
      : text_(std::move(text)), bytes_(std::move(bytes)), indent_(indent), icon_(std::move(icon)) {}

  const QString& text() const { return text_; }
  const std::string& bytes() const { return bytes_; }
  // The line as an item view asks for it: Qt::DisplayRole, Qt::DecorationRole, kIndentRole.
  QVariant data(int role) const;

 private:
  QString text_;
  std::string bytes_;
  int indent_;
  QIcon icon_;
};

class ListItems;

class TListBox : public QListView {
  Q_OBJECT
  Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

 public:
  explicit TListBox(QWidget* parent = nullptr);

  int itemHeight() const { return item_height_; }
  void setItemHeight(int pixels);

  // The lines. An item answered here stays valid until the lines are replaced.
  int count() const;
  // The line at `row`, null outside the list.
  const ListItem* item(int row) const;
  // The row of a line of this list, -1 for any other pointer.
  int row(const ListItem* item) const;
  // The line under a point of the viewport, or null.
  const ListItem* itemAt(const QPoint& point) const;
  // Where a line shows on the viewport; empty for null.
  QRect visualItemRect(const ListItem* item) const;
  QList<const ListItem*> findItems(const QString& text, Qt::MatchFlags flags) const;

  // The current line (the one with the focus frame), null or -1 for none. Making a line current
  // selects it, the list having one selection; -1 or null leaves none current and none selected.
  const ListItem* currentItem() const;
  int currentRow() const;
  void setCurrentRow(int row);
  void setCurrentItem(const ListItem* item);

  // Every line replaced at once, in one reset of the model. The selection and the current line
  // go first, with their signals.
  void SetItems(std::vector<ListItem> items);
  void clear() { SetItems({}); }
  // As SetItems, answering the lines replaced: the caller may let a million of them go
  // elsewhere than on the GUI thread.
  std::vector<ListItem> ReplaceItems(std::vector<ListItem> items);

 signals:
  void currentRowChanged(int row);
  void itemDoubleClicked(const ListItem* item);

 protected:
  // Leaves the lines to `make`, run the first time anything looks at them (this class, the view
  // drawing or laying them out, a key), unless SetItems comes before. For a list that is given
  // its settings right after it is made: the lines are made once, from the settings.
  void SetItemsWhenLookedAt(std::function<std::vector<ListItem>()> make);

 private:
  ListItems* items_;
  int item_height_ = 13;
};

}  // namespace tessivo
