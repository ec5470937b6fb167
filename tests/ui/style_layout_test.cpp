// The generator window under every installed style: the page contents stay
// registered to the controls lying on top of the pages, no text is clipped
// and no label is covered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pulse_server.h"
#include "ui/device_list.h"
#include "ui/spin_button.h"
#include "ui/unit1.h"

namespace sonavel::test {
namespace {

// The width a line edit gives its text under its style.
int TextRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  const QRect contents = edit->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                             .marginsRemoved(edit->textMargins());
  return contents.width() - 2 * 2;  // the line edit's own margin on either side
}

// The columns an image's ink covers where it differs from `blank` (or, with
// no blank, where it is not transparent): first and last, or -1 and -1.
std::pair<int, int> InkColumns(const QImage& image, const QImage* blank = nullptr) {
  int left = image.width();
  int right = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool ink =
          blank ? image.pixel(x, y) != blank->pixel(x, y) : qAlpha(image.pixel(x, y)) != 0;
      if (!ink) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return right < 0 ? std::pair{-1, -1} : std::pair{left, right};
}

// How wide the ink of `text` is when drawn whole in `font`, in the device
// pixels of `ratio`.
int WholeInkWidth(const QString& text, const QFont& font, qreal ratio) {
  const QFontMetrics metrics(font);
  QImage alone(QSize(metrics.horizontalAdvance(text) + 20, metrics.height()) * ratio,
               QImage::Format_ARGB32);
  alone.setDevicePixelRatio(ratio);
  alone.fill(Qt::transparent);
  {
    QPainter painter(&alone);
    painter.setFont(font);
    painter.drawText(10, metrics.ascent(), text);
  }
  const auto [left, right] = InkColumns(alone);
  return right - left;
}

class StyleLayoutTest : public ::testing::TestWithParam<QString> {
 protected:
  void SetUp() override {
    before_ = QApplication::style()->name();
    ASSERT_TRUE(QStyleFactory::keys().contains(GetParam())) << "style not installed";
    QApplication::setStyle(GetParam());
    ASSERT_EQ(QApplication::style()->name().toLower(), GetParam().toLower());
    window_ = std::make_unique<TGenerator>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void TearDown() override {
    window_.reset();
    QApplication::setStyle(before_);
  }
  QRect Place(const QWidget* control) const {
    return QRect(control->mapTo(window_->centralWidget(), QPoint(0, 0)), control->size());
  }

  NoPulseServer noSound_;
  QString before_;
  std::unique_ptr<TGenerator> window_;
};

TEST_P(StyleLayoutTest, PagesStayRegisteredAndNoTextIsClippedOrCovered) {
  TGenerator& w = *window_;
  const struct {
    QLabel* label;
    QWidget* control;
    QPoint offset;  // of the label from its control, as laid out
  } shared[] = {
      {w.Label11, w.WaveDevice, {0, -12}}, {w.Label2, w.Amplitude, {0, -12}},
      {w.Label12, w.Amplitude, {68, 8}},   {w.Label1, w.WaveDevice, {0, -12}},
      {w.Label13, w.Amplitude, {0, -12}},  {w.Label14, w.Amplitude, {68, 8}},
      {w.Label15, w.WaveForm, {0, -12}},   {w.Label16, w.Channel, {0, -12}},
      {w.Label17, w.Channel, {0, -12}},
  };
  const struct {
    QLineEdit* field;
    const char* widest;  // the widest text its spin button writes
  } fields[] = {{w.fEdit, "20000"},
                {w.fInit, "22050"},
                {w.fFinal, "22050"},
                {w.Duration, "5"},
                {w.Amplitude, "-100"}};
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab == 0 ? "Constant Tone" : "Sweep");
    w.OnButton->setFocus();
    w.SignalType->setCurrentIndex(tab);
    QTest::qWait(0);
    QWidget* page = w.SignalType->currentWidget();
    const QRect pageRect = Place(page);
    for (const auto& s : shared) {
      if (!s.label->isVisible()) continue;
      SCOPED_TRACE(s.label->objectName().toStdString());
      EXPECT_EQ(Place(s.label).topLeft() - Place(s.control).topLeft(), s.offset);
    }
    std::vector<QWidget*> controls;
    for (QWidget* c : w.centralWidget()->findChildren<QWidget*>()) {
      if (c->isVisible() && !qobject_cast<QLabel*>(c) && !c->isAncestorOf(page) && c != page &&
          c->parentWidget() != page && !c->isAncestorOf(w.OnButton) &&
          c->parentWidget() != w.UpDown1 && c->parentWidget()->parentWidget() != nullptr &&
          (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) ||
           qobject_cast<QPushButton*>(c) || qobject_cast<QCheckBox*>(c) ||
           qobject_cast<SpinButton*>(c) || qobject_cast<QTabBar*>(c)))
        controls.push_back(c);
    }
    for (QLabel* label : page->findChildren<QLabel*>()) {
      SCOPED_TRACE(label->text().toStdString());
      const QFontMetrics metrics = label->fontMetrics();
      const QRect place = Place(label);
      EXPECT_GE(place.width(), metrics.horizontalAdvance(label->text()));
      EXPECT_GE(place.height(), metrics.height());
      EXPECT_TRUE(pageRect.contains(place)) << "cut off by the page's edge";
      // The letters down to their baseline; a descender may reach into the
      // frame of a field the label stands above, as laid out.
      const QRect letters(place.topLeft(),
                          QSize(metrics.horizontalAdvance(label->text()), metrics.ascent()));
      for (QWidget* other : controls) {
        EXPECT_FALSE(letters.intersects(Place(other)))
            << "covered by " << other->objectName().toStdString();
      }
    }
    for (const auto& f : fields) {
      if (!f.field->isVisible()) continue;
      SCOPED_TRACE(f.field->objectName().toStdString());
      EXPECT_LE(f.field->fontMetrics().horizontalAdvance(QString::fromLatin1(f.widest)) + 2,
                TextRoom(f.field));
    }
    for (QCheckBox* box : {w.Loop, w.Logarithmic}) {
      if (!box->isVisible()) continue;
      SCOPED_TRACE(box->text().toStdString());
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), caption.width())
          << "the caption is clipped";
      EXPECT_LE(box->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, box), box->height())
          << "the box is clipped";
      EXPECT_TRUE(pageRect.contains(Place(box))) << "cut off by the page's edge";
      for (QWidget* other : controls) {
        if (other != box) {
          EXPECT_FALSE(Place(box).intersects(Place(other)))
              << "overlaps " << other->objectName().toStdString();
        }
      }
    }
    // The channel list's row, below the others: inside the page's frame, on
    // nothing else.
    const QRect channel = Place(w.Channel);
    EXPECT_TRUE(pageRect.contains(channel)) << "the channel list is outside the page";
    for (QWidget* other : controls) {
      if (other != w.Channel) {
        EXPECT_FALSE(channel.intersects(Place(other)))
            << "the channel list overlaps " << other->objectName().toStdString();
      }
    }
  }
}

// Every entry of the waveform and channel lists shows whole in the closed
// list: its ink is as wide as the same text drawn alone.
TEST_P(StyleLayoutTest, TheClosedListsShowEveryEntryWhole) {
  TGenerator& w = *window_;
  for (QComboBox* list : {w.WaveForm, w.Channel}) {
    const int kept = list->currentIndex();
    list->addItem(QString());
    list->setCurrentIndex(list->count() - 1);
    const QImage blank = list->grab().toImage();
    list->removeItem(list->count() - 1);
    for (int i = 0; i < list->count(); ++i) {
      SCOPED_TRACE(list->itemText(i).toStdString());
      list->setCurrentIndex(i);
      const QImage shown = list->grab().toImage();
      ASSERT_EQ(shown.size(), blank.size());
      const auto [left, right] = InkColumns(shown, &blank);
      ASSERT_GE(right, 0) << "no text drawn";
      EXPECT_GE(right - left,
                WholeInkWidth(list->itemText(i), list->font(), shown.devicePixelRatio()) - 1)
          << "cut short in " << list->objectName().toStdString() << ", " << list->width()
          << " pixels wide";
    }
    list->setCurrentIndex(kept);
  }
}

// A unit right of a field's spin button keeps clear of it.
TEST_P(StyleLayoutTest, UnitsKeepClearOfTheSpinButtons) {
  TGenerator& w = *window_;
  const struct {
    int tab;
    QLabel* label;
    SpinButton* spin;
  } units[] = {{0, w.Label12, w.UpDown1}, {0, w.Label4, w.UpDown2}, {1, w.Label14, w.UpDown1},
               {1, w.Label6, w.UpDown3},  {1, w.Label8, w.UpDown4}, {1, w.Label9, w.UpDown5}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.label->objectName().toStdString());
    w.OnButton->setFocus();
    w.SignalType->setCurrentIndex(u.tab);
    QTest::qWait(0);
    const QRect label = Place(u.label);
    const QRect spin = Place(u.spin);
    ASSERT_TRUE(label.center().y() >= spin.top() && label.center().y() <= spin.bottom())
        << "not beside its spin button";
    // As much room as the other units have: four pixels.
    EXPECT_GE(label.left() - spin.right() - 1, 4) << "the label touches the spin button";
  }
}

// A description wider than the closed device list is shortened in the middle
// to the room the style gives the text: its end shows, nothing of it is cut by
// the edge, and the room is used. (The text's ink is what differs from the
// same list showing an empty description.)
TEST_P(StyleLayoutTest, TheClosedDeviceListShortensLongNamesWithNothingCut) {
  DeviceList& list = *window_->WaveDevice;
  list.Fill({{"empty", ""}});
  const QImage blank = list.grab().toImage();
  const QFontMetrics metrics = list.fontMetrics();
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.editable = false;
  option.frame = list.hasFrame();
  const QRect field = list.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, &list);
  // Lengths and letters vary, so some end just past what a shortening to the
  // whole field would leave unclipped.
  const char* const descriptions[] = {
      "Ausgang Kopfh\u00f6rer Digital S/PDIF \u2013 Wohnzimmer hinten, Verst\u00e4rker Links",
      "Ausgang Kopfh\u00f6rer Digital S/PDIF (Wohnzimmer, hinter dem Sofa) Rechts",
      "Built-in Audio Digital Stereo (IEC958) \u2013 Output Headphones Left",
      "HDMI / DisplayPort 3 Output \u2013 Monitor U28E590 im Wohnzimmer links",
      "Ausgang Kopfh\u00f6rer Digital S/PDIF \u2013 Wohnzimmer hinten, Verst\u00e4rker Mitte",
  };
  for (const char* description : descriptions) {
    const QString whole = QString::fromUtf8(description);
    SCOPED_TRACE(description);
    list.Fill({{"long", whole.toStdString()}});
    EXPECT_EQ(list.currentText(), whole) << "the entry itself is shortened";
    const QString shown = list.ShownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shown.left(4), whole.left(4));
    EXPECT_EQ(shown.right(4), whole.right(4));

    const QImage text = list.grab().toImage();
    ASSERT_EQ(text.size(), blank.size());
    int inkLeft = text.width();
    int inkRight = -1;
    for (int y = 0; y < text.height(); ++y) {
      for (int x = 0; x < text.width(); ++x) {
        if (text.pixel(x, y) == blank.pixel(x, y)) continue;
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
    }
    ASSERT_GE(inkRight, 0) << "no text drawn";
    // The same text drawn whole, unclipped, for the width of its ink.
    QImage alone(metrics.horizontalAdvance(shown) + 20, metrics.height(), QImage::Format_ARGB32);
    alone.fill(Qt::transparent);
    {
      QPainter painter(&alone);
      painter.setFont(list.font());
      painter.drawText(10, metrics.ascent(), shown);
    }
    int wholeLeft = alone.width();
    int wholeRight = -1;
    for (int y = 0; y < alone.height(); ++y) {
      for (int x = 0; x < alone.width(); ++x) {
        if (qAlpha(alone.pixel(x, y)) == 0) continue;
        wholeLeft = std::min(wholeLeft, x);
        wholeRight = std::max(wholeRight, x);
      }
    }
    // Nothing of the last letter is cut: the ink is as wide as the text's.
    EXPECT_GE(inkRight - inkLeft, wholeRight - wholeLeft - 1)
        << "the end is cut off (" << shown.toStdString() << ")";
    // And the room is used: a text shortened further than it needs to be
    // would leave more than a few letters' width free.
    EXPECT_GT(inkRight, field.right() - 3 * metrics.averageCharWidth())
        << "shortened more than the room needs (" << shown.toStdString() << ")";
  }
}

// The styles Debian ships for Qt 6: Fusion and Windows with the toolkit,
// Adwaita and its dark and high-contrast forms with adwaita-qt6
// (scripts/install-deps).
INSTANTIATE_TEST_SUITE_P(DebianStyles, StyleLayoutTest,
                         ::testing::Values(QStringLiteral("Fusion"), QStringLiteral("Windows"),
                                           QStringLiteral("Adwaita"),
                                           QStringLiteral("Adwaita-Dark"),
                                           QStringLiteral("Adwaita-HighContrast"),
                                           QStringLiteral("Adwaita-HighContrastInverse")),
                         [](const auto& info) {
                           std::string name = info.param.toStdString();
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace sonavel::test
