#include "ui/unit2.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "ui/window_font.h"

namespace sonavel {
namespace {

constexpr int kClientWidth = 193;
constexpr int kClientHeight = 195;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* mainWindow, const ProductFacts& product)
    : QDialog(nullptr), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);

  // A raised panel inside a lowered one.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(4, 8, 185, 149);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* inner = new QFrame(Panel1);
  inner->setGeometry(1, 1, 183, 147);
  inner->setFrameStyle(QFrame::Panel | QFrame::Raised);

  ProgramIcon = MakeLabel(Panel1, "ProgramIcon", QString(), {12, 8, 33, 33});
  ProgramIcon->setPixmap(product.icon.pixmap(QSize(33, 33)));
  ProgramIcon->setScaledContents(true);

  ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Varimond"), {56, 8, 101, 26});
  ProductName->setWordWrap(true);
  ProductName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Version =
      MakeLabel(Panel1, "Version",
                QStringLiteral("Version %1.%2").arg(product.majorVersion).arg(product.minorVersion),
                {56, 36, 53, 13});
  Version->setAlignment(Qt::AlignCenter);
  // The stand-in face can be a little wider than the one the box was laid
  // out for: widen the centred label about its centre rather than clip it.
  const int overflow = Version->fontMetrics().horizontalAdvance(Version->text()) - Version->width();
  if (overflow > 0)
    Version->setGeometry(
        Version->geometry().adjusted(-(overflow + 1) / 2, 0, (overflow + 1) / 2, 0));

  Copyright =
      MakeLabel(Panel1, "Copyright", QStringLiteral("\u00A9 2026 %1 authors").arg(product.name),
                {30, 52, 126, 13});

  Comments = MakeLabel(Panel1, "Comments",
                       QStringLiteral("Free to use and to pass on unchanged, at your own risk. "
                                      "Other versions: see the project's home page."),
                       {24, 68, 133, 78});
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(60, 164, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::ShowOverMainWindow() {
  if (mainWindow_) mainWindow_->setEnabled(false);
  if (!placed_) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
      setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                      screen->availableGeometry()));
    }
    placed_ = true;
  }
  // Transient for the main window, not its child: every window manager keeps
  // it above its owner, and disabling the owner leaves the box usable.
  if (mainWindow_ && mainWindow_->window()->windowHandle()) {
    create();
    windowHandle()->setTransientParent(mainWindow_->window()->windowHandle());
  }
  show();
  raise();
  activateWindow();
  OKButton->setFocus();
}

void TAboutBox::OKButtonClick() {
  if (mainWindow_) mainWindow_->setEnabled(true);
  hide();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {  // Esc does nothing here
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TAboutBox::hideEvent(QHideEvent* event) {
  // However the box goes away (OK, its close box, Alt+F4), the main window
  // takes input again.
  if (mainWindow_) mainWindow_->setEnabled(true);
  QDialog::hideEvent(event);
}

}  // namespace sonavel
