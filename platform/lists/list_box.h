#pragma once
// A list box of text lines with a fixed item height, the base of the folder and file lists.
// Lines are always plain text: a name with markup in it shows as written.

#include <QListWidget>

namespace tessivo {

// Item data: how many pixels an item stands in from the left edge.
inline constexpr int kIndentRole = Qt::UserRole + 16;

class TListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

 public:
  explicit TListBox(QWidget* parent = nullptr);

  int itemHeight() const { return item_height_; }
  void setItemHeight(int pixels);

 private:
  int item_height_ = 13;
};

}  // namespace tessivo
