#include "ui/device_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <algorithm>

namespace sonavel {

namespace {

// Draws the open list's entries with their whole descriptions.
class WholeDescriptionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant whole = index.data(kDeviceDescriptionRole);
    if (whole.isValid()) option->text = whole.toString();
  }
};

// The width the closed list has for its text.
int TextWidth(const QComboBox* list) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = false;
  option.frame = list->hasFrame();
  return list->style()
      ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
      .width();
}

}  // namespace

void PrepareDeviceList(QComboBox* list) {
  list->view()->setItemDelegate(new WholeDescriptionDelegate(list->view()));
  list->view()->setTextElideMode(Qt::ElideNone);
}

void FillDeviceList(QComboBox* list, const std::vector<OutputDevice>& devices) {
  const QString selected = list->currentData(kDeviceNameRole).toString();
  const QSignalBlocker quiet(list);
  list->clear();
  const int width = TextWidth(list);
  int widest = 0;
  int select = devices.empty() ? -1 : 0;
  for (const OutputDevice& device : devices) {
    const QString whole = QString::fromStdString(device.description);
    const QString name = QString::fromStdString(device.name);
    list->addItem(list->fontMetrics().elidedText(whole, Qt::ElideMiddle, width), name);
    const int row = list->count() - 1;
    list->setItemData(row, whole, kDeviceDescriptionRole);
    list->setItemData(row, whole, Qt::ToolTipRole);
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(whole));
    if (!selected.isEmpty() && name == selected) select = row;
  }
  list->setCurrentIndex(select);
  // The open list is as wide as its widest whole description needs.
  list->view()->setMinimumWidth(widest +
                                2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                                list->view()->verticalScrollBar()->sizeHint().width());
}

}  // namespace sonavel
