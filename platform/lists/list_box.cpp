#include "list_box.h"

#include <QStyledItemDelegate>

namespace tessivo {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  FixedHeightDelegate(const TListBox* list, QObject* parent)
      : QStyledItemDelegate(parent), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(list_->itemHeight());
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + index.data(kIndentRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
  }

 private:
  const TListBox* list_;
};

}  // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FixedHeightDelegate(this, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TListBox::setItemHeight(int pixels) {
  item_height_ = pixels;
  doItemsLayout();
}

}  // namespace tessivo
