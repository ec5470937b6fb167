// The generator window under every installed style: the page contents stay
// registered to the controls lying on top of the pages, no text is clipped
// and no label is covered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pulse_server.h"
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
      {w.Label12, w.Amplitude, {64, 8}},   {w.Label1, w.WaveDevice, {0, -12}},
      {w.Label13, w.Amplitude, {0, -12}},  {w.Label14, w.Amplitude, {64, 8}},
      {w.Label15, w.WaveForm, {0, -12}},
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
    if (w.Loop->isVisible()) {
      QStyleOptionButton option;
      option.initFrom(w.Loop);
      option.text = w.Loop->text();
      const QRect caption =
          w.Loop->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w.Loop);
      EXPECT_LE(w.Loop->fontMetrics().horizontalAdvance(w.Loop->text()), caption.width())
          << "Loop is clipped";
      EXPECT_LE(w.Loop->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, w.Loop),
                w.Loop->height())
          << "Loop's box is clipped";
    }
  }
}

// The styles Debian ships for Qt 6: Fusion and Windows with the toolkit,
// Adwaita and Adwaita-Dark with adwaita-qt6 (scripts/install-deps).
INSTANTIATE_TEST_SUITE_P(DebianStyles, StyleLayoutTest,
                         ::testing::Values(QStringLiteral("Fusion"), QStringLiteral("Windows"),
                                           QStringLiteral("Adwaita"),
                                           QStringLiteral("Adwaita-Dark")),
                         [](const auto& info) {
                           std::string name = info.param.toStdString();
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace sonavel::test
