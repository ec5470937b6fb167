#include "ui/device_list.h"

#include <QAbstractItemView>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "signal/signal_format.h"

namespace sonavel {
namespace {

// A paint device that draws nothing and notes where a line of text drawn on
// it lies and how much of it the painter's clip leaves visible: the style
// draws the closed list's text on it, and says so how much room it gives.
class TextProbe : public QPaintDevice {
 public:
  explicit TextProbe(const QWidget* like) : like_(like) {}

  QPaintEngine* paintEngine() const override { return &engine_; }

  // The width the text has before the clip cuts it; none when nothing cuts
  // it (or no text was drawn).
  std::optional<qreal> Room() const { return engine_.Room(); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return like_->width();
      case PdmHeight:
        return like_->height();
      case PdmWidthMM:
        return like_->widthMM();
      case PdmHeightMM:
        return like_->heightMM();
      case PdmNumColors:
        return like_->colorCount();
      case PdmDepth:
        return like_->depth();
      case PdmDpiX:
        return like_->logicalDpiX();
      case PdmDpiY:
        return like_->logicalDpiY();
      case PdmPhysicalDpiX:
        return like_->physicalDpiX();
      case PdmPhysicalDpiY:
        return like_->physicalDpiY();
      case PdmDevicePixelRatio:
        return static_cast<int>(like_->devicePixelRatio());
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(like_->devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

    // A line may come in several pieces (one for each font it needs).
    void drawTextItem(const QPointF& at, const QTextItem& text) override {
      left_ = std::min(left_, at.x());
      right_ = std::max(right_, at.x() + text.width());
      if (painter()->hasClipping()) {
        const QRectF clip = painter()->clipBoundingRect();
        clip_ = clip_ ? clip_->intersected(clip) : clip;
      }
    }

    std::optional<qreal> Room() const {
      if (!clip_ || left_ > right_) return std::nullopt;
      if (left_ >= clip_->left() && right_ <= clip_->right()) return std::nullopt;
      // Text aligned to the left keeps its start; aligned to the right, its end.
      return left_ >= clip_->left() ? clip_->right() - left_ : right_ - clip_->left();
    }

   private:
    qreal left_ = std::numeric_limits<qreal>::max();
    qreal right_ = std::numeric_limits<qreal>::lowest();
    std::optional<QRectF> clip_;
  };

  const QWidget* like_;
  mutable Engine engine_;
};

// `option`'s text as the closed list shows it: whole where the style gives it
// the room, elided in the middle to that room otherwise.
QString Shortened(const QComboBox& list, const QStyleOptionComboBox& option) {
  TextProbe probe(&list);
  {
    QPainter painter(&probe);
    painter.setFont(list.font());
    list.style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, &list);
  }
  const std::optional<qreal> room = probe.Room();
  if (!room) return option.currentText;
  return list.fontMetrics().elidedText(option.currentText, Qt::ElideMiddle,
                                       static_cast<int>(std::floor(*room)));
}

}  // namespace

bool ShowsWhole(const QComboBox& list, const QString& text) {
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.editable = list.isEditable();
  option.frame = list.hasFrame();
  option.currentText = text;
  return Shortened(list, option) == text;
}

DeviceList::DeviceList(QWidget* parent) : QComboBox(parent) {
  view()->setTextElideMode(Qt::ElideNone);
  connect(this, &QComboBox::currentIndexChanged, this, &DeviceList::FollowSelection);
}

void DeviceList::Fill(const std::vector<OutputDevice>& devices, bool namesInToolTips) {
  const QString selected = currentData(kDeviceNameRole).toString();
  {
    const QSignalBlocker quiet(this);
    clear();
    int widest = 0;
    int select = devices.empty() ? -1 : 0;
    for (const OutputDevice& device : devices) {
      const QString description = QString::fromStdString(device.description);
      const QString name = QString::fromStdString(device.name);
      addItem(description, name);
      const int row = count() - 1;
      setItemData(row, ToolTipOf(device, namesInToolTips), Qt::ToolTipRole);
      widest = std::max(widest, fontMetrics().horizontalAdvance(description));
      if (!selected.isEmpty() && name == selected) select = row;
    }
    setCurrentIndex(select);
    // The open list is as wide as its widest description needs.
    view()->setMinimumWidth(widest + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                            view()->verticalScrollBar()->sizeHint().width());
  }
  FollowSelection();
}

QString DeviceList::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return Shortened(*this, option);
}

void DeviceList::paintEvent(QPaintEvent* /*event*/) {
  // As the toolkit paints a list that cannot be typed into, with the text
  // fitted to the room the style gives it.
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = Shortened(*this, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString DeviceList::ToolTipOf(const OutputDevice& device, bool withName) {
  QString tip = QString::fromStdString(device.description);
  if (withName) tip += QLatin1Char('\n') + QString::fromStdString(device.name);
  const std::string note = ResamplingNote(device.sampleRate, kDefaultSignalFormat.sampleRate);
  if (!note.empty()) {
    QString sentence = QString::fromStdString(note) + QLatin1Char('.');
    sentence[0] = sentence[0].toUpper();
    tip += QLatin1Char('\n') + sentence;
  }
  return tip;
}

void DeviceList::FollowSelection() {
  setToolTip(itemData(currentIndex(), Qt::ToolTipRole).toString());
}

}  // namespace sonavel
