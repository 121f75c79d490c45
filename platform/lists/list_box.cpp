#include "list_box.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include <cstddef>
#include <functional>
#include <limits>

namespace tessivo {

QVariant ListItem::data(int role) const {
  switch (role) {
    case Qt::DisplayRole:
      return text_;
    case Qt::DecorationRole:
      return icon_.isNull() ? QVariant() : QVariant(icon_);
    case kIndentRole:
      return indent_;
    default:
      return {};
  }
}

// The lines of one list box. They may be left to a function that makes them the first time
// anything asks for them: nobody has seen the lines before that, so making them then is no
// change anybody must be told of.
class ListItems : public QAbstractListModel {
 public:
  // An item model counts its rows in int: lines past the most it can count are left out.
  static constexpr std::size_t kMaxLines = std::numeric_limits<int>::max();

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(Lines().size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const std::vector<ListItem>& lines = Lines();
    if (!index.isValid() || index.row() >= static_cast<int>(lines.size())) return {};
    return lines[static_cast<std::size_t>(index.row())].data(role);
  }

  const std::vector<ListItem>& Lines() const {
    if (make_) lines_ = Capped(std::exchange(make_, nullptr)());
    return lines_;
  }

  // Answers the lines replaced.
  std::vector<ListItem> Reset(std::vector<ListItem> lines) {
    // Dropped first: lines left for later are never made once they are replaced, not even for a
    // view that looks at them while it is told of the reset.
    make_ = nullptr;
    beginResetModel();
    std::vector<ListItem> old = std::exchange(lines_, Capped(std::move(lines)));
    endResetModel();
    return old;
  }

  void ResetWhenLookedAt(std::function<std::vector<ListItem>()> make) {
    beginResetModel();
    lines_.clear();
    make_ = std::move(make);
    endResetModel();
  }

 private:
  static std::vector<ListItem> Capped(std::vector<ListItem> lines) {
    if (lines.size() > kMaxLines)
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kMaxLines), lines.end());
    return lines;
  }

  // Made on first sight from const readers: what is made is what the lines were all along.
  mutable std::vector<ListItem> lines_;
  mutable std::function<std::vector<ListItem>()> make_;
};

namespace {

constexpr int kLinesLaidOutAtOnce = 20'000;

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

TListBox::TListBox(QWidget* parent) : QListView(parent), items_(new ListItems(this)) {
  setItemDelegate(new FixedHeightDelegate(this, this));
  setUniformItemSizes(true);
  // A million lines are laid out over several turns of the event loop, a list of fewer
  // than this many at once.
  setLayoutMode(QListView::Batched);
  setBatchSize(kLinesLaidOutAtOnce);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setModel(items_);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit itemDoubleClicked(item(index.row())); });
}

void TListBox::setItemHeight(int pixels) {
  item_height_ = pixels;
  // Laid out again before the list is next drawn or asked where a line is: the window's
  // description sets the height before anything looks at the lines.
  scheduleDelayedItemsLayout();
}

int TListBox::count() const {
  return items_->rowCount();
}

const ListItem* TListBox::item(int row) const {
  const std::vector<ListItem>& lines = items_->Lines();
  if (row < 0 || row >= static_cast<int>(lines.size())) return nullptr;
  return &lines[static_cast<std::size_t>(row)];
}

int TListBox::row(const ListItem* item) const {
  const std::vector<ListItem>& lines = items_->Lines();
  const std::less<const ListItem*> before;
  if (item == nullptr || before(item, lines.data()) || !before(item, lines.data() + lines.size()))
    return -1;
  return static_cast<int>(item - lines.data());
}

const ListItem* TListBox::itemAt(const QPoint& point) const {
  return item(indexAt(point).row());
}

QRect TListBox::visualItemRect(const ListItem* item) const {
  const int listed = row(item);
  return listed < 0 ? QRect() : visualRect(items_->index(listed));
}

QList<const ListItem*> TListBox::findItems(const QString& text, Qt::MatchFlags flags) const {
  QList<const ListItem*> found;
  if (count() == 0) return found;
  for (const QModelIndex& index : items_->match(items_->index(0), Qt::DisplayRole, text, -1, flags))
    found.append(item(index.row()));
  return found;
}

const ListItem* TListBox::currentItem() const {
  return item(currentRow());
}

int TListBox::currentRow() const {
  return currentIndex().row();
}

void TListBox::setCurrentRow(int row) {
  selectionModel()->setCurrentIndex(items_->index(row), QItemSelectionModel::ClearAndSelect);
}

void TListBox::setCurrentItem(const ListItem* item) {
  setCurrentRow(row(item));
}

void TListBox::SetItems(std::vector<ListItem> items) {
  ReplaceItems(std::move(items));
}

std::vector<ListItem> TListBox::ReplaceItems(std::vector<ListItem> items) {
  selectionModel()->clear();
  return items_->Reset(std::move(items));
}

void TListBox::SetItemsWhenLookedAt(std::function<std::vector<ListItem>()> make) {
  selectionModel()->clear();
  items_->ResetWhenLookedAt(std::move(make));
}

}  // namespace tessivo
