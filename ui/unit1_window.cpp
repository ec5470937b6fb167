// The generator window: its controls, their defaults, and which field is
// left.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <initializer_list>
#include <string>
#include <vector>

#include "signal/channel_map.h"
#include "signal/waveform.h"
#include "texts/tone_texts.h"
#include "ui/accessible_controls.h"
#include "ui/device_list.h"
#include "ui/enter_clicks.h"
#include "ui/lent_window_guard.h"
#include "ui/screen_reader_names.h"
#include "ui/spin_button.h"
#include "ui/synthesis_wait.h"
#include "ui/unit1.h"
#include "ui/unit1_layout.h"
#include "ui/window_font.h"

namespace sonavel {

namespace {

// The limits of the amplitude's spin button: the level in decibels relative
// to full scale.
constexpr int kLowestLevel = kLowestWholeLevel;
constexpr int kHighestLevel = kHighestWholeLevel;

constexpr int kFieldHeight = 21;
constexpr int kSpinWidth = 15;
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

// The frequency labels and their units are drawn in the button text colour,
// on the page.
QLabel* MakeFrequencyLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  QLabel* label = MakeLabel(parent, name, text, left, top);
  label->setForegroundRole(QPalette::ButtonText);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int left, int top,
                    int width) {
  auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(left, top, width, kFieldHeight);
  return edit;
}

// A spin button on the right edge of its field.
SpinButton* MakeSpin(QWidget* parent, const char* name, QLineEdit* associate, int min, int max,
                     int increment, int position) {
  auto* spin = new SpinButton(parent, associate, min, max, increment, position);
  spin->setObjectName(QString::fromLatin1(name));
  const QRect field = associate->geometry();
  spin->setGeometry(field.right() + 1, field.top(), kSpinWidth, field.height());
  return spin;
}

template <typename List = QComboBox>
List* MakeList(QWidget* parent, const char* name, int left, int top, int width) {
  auto* list = new List(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  list->setGeometry(left, top, width, kFieldHeight);
  return list;
}

// The labels of the controls that lie on top of the pages, repeated on each page.
struct SharedLabels {
  QLabel* device;
  QLabel* amplitude;
  QLabel* dB;
  QLabel* waveForm;
  QLabel* channel;
};

// A unit stands four pixels clear of its field's spin button.
SharedLabels MakeSharedLabels(QWidget* page, const char* device, const char* amplitude,
                              const char* dB, const char* waveForm, const char* channel) {
  return {MakeLabel(page, device, "Wave Device:", 12, 56),
          MakeLabel(page, amplitude, "Amplitude:", 12, 96), MakeLabel(page, dB, "dB", 80, 116),
          MakeLabel(page, waveForm, "Wave Form:", 108, 96),
          MakeLabel(page, channel, "Channel:", 12, 136)};
}

}  // namespace

TGenerator::TGenerator(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Generator"));
  setWindowTitle(QStringLiteral("Sonavel"));
  // Fixed size, close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(WindowFont());
  InstallAccessibleControls();

  BuildWindow();
  BuildMenus();
  FitTexts();
  RegisterToPages();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));
  OnButton->setFocus();

  control_ = std::make_unique<GeneratorControl>(*this, output_, synthesis_, clock_);
  FormCreate();
  BindEvents();
  StartWatchingOutput();
  new LentWindowGuard(this);
  NameControlsForScreenReaders(*this);
}

TGenerator::~TGenerator() {
  // The base class closes a window still shown, which moves the focus: by
  // then this part of the window is gone and must hear nothing of it.
  disconnect(focusChangedConnection_);
  for (QWidget* page : {Constant, Sweep}) page->removeEventFilter(this);
  StopOutput();
}

void TGenerator::BuildWindow() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  SignalType = new QTabWidget(client);
  SignalType->setObjectName(QStringLiteral("SignalType"));
  SignalType->setGeometry(0, 0, kClientWidth, kClientHeight);
  // A click on a page tab takes the focus, so it leaves the field first.
  SignalType->tabBar()->setFocusPolicy(Qt::StrongFocus);
  Constant = new QWidget;
  Constant->setObjectName(QStringLiteral("Constant"));
  Sweep = new QWidget;
  Sweep->setObjectName(QStringLiteral("Sweep"));
  SignalType->addTab(Constant, QStringLiteral("Constant Tone"));
  SignalType->addTab(Sweep, QStringLiteral("Sweep"));
  SignalType->setCurrentWidget(Constant);
  // Each page draws its controls on an area that starts at kPageOrigin,
  // wherever the style puts the page itself.
  for (QWidget* page : {Constant, Sweep}) {
    (new QWidget(page))->setObjectName(page->objectName() + QStringLiteral("Area"));
    page->installEventFilter(this);
  }
  BuildConstantPage();
  BuildSweepPage();

  // Created after the tab control, so they lie on top of whatever page is shown.
  OnButton = new QPushButton(QStringLiteral("On"), client);
  OnButton->setObjectName(QStringLiteral("OnButton"));
  OnButton->setGeometry(212, 136, 61, kFieldHeight);
  OnButton->setCursor(Qt::PointingHandCursor);
  ClickOnEnter(OnButton);
  Amplitude = MakeEdit(client, "Amplitude", "0", 16, 136, 49);
  UpDown1 = MakeSpin(client, "UpDown1", Amplitude, kLowestLevel, kHighestLevel, 1, 0);
  WaveForm = MakeList(client, "WaveForm", 112, 136, 81);
  for (const WaveformName& w : kWaveforms)
    WaveForm->addItem(QString::fromUtf8(w.title.data(), static_cast<qsizetype>(w.title.size())));
  WaveDevice = MakeList<DeviceList>(client, "WaveDevice", 16, 96, 177);
  Channel = MakeList(client, "Channel", 16, 176, 81);
  for (const ChannelTitle& c : kWindowChannels)
    Channel->addItem(QString::fromUtf8(c.title.data(), static_cast<qsizetype>(c.title.size())));

  QWidget::setTabOrder(OnButton, Amplitude);
  QWidget::setTabOrder(Amplitude, WaveForm);
  QWidget::setTabOrder(WaveForm, WaveDevice);
  QWidget::setTabOrder(WaveDevice, Channel);
  QWidget::setTabOrder(Channel, SignalType);
  QWidget::setTabOrder(SignalType, fEdit);
  QWidget::setTabOrder(fEdit, fInit);
  QWidget::setTabOrder(fInit, fFinal);
  QWidget::setTabOrder(fFinal, Duration);
  QWidget::setTabOrder(Duration, Loop);
  QWidget::setTabOrder(Loop, Logarithmic);
}

QWidget* TGenerator::PageArea(const QWidget* page) const {
  return page->findChild<QWidget*>(page->objectName() + QStringLiteral("Area"),
                                   Qt::FindDirectChildrenOnly);
}

bool TGenerator::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Constant || watched == Sweep) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
       event->type() == QEvent::Show))
    AlignPageArea(static_cast<QWidget*>(watched));
  return QMainWindow::eventFilter(watched, event);
}

void TGenerator::BuildConstantPage() {
  QWidget* page = PageArea(Constant);
  Label3 = MakeFrequencyLabel(page, "Label3", "Frequency:", 12, 8);
  Label4 = MakeFrequencyLabel(page, "Label4", "Hz", 80, 28);
  fEdit = MakeEdit(page, "fEdit", "1000", 12, 24, 49);
  UpDown2 = MakeSpin(page, "UpDown2", fEdit, 10, 20000, 100, 1000);
  const SharedLabels shared = MakeSharedLabels(page, "Label11", "Label2", "Label12", "", "Label16");
  Label11 = shared.device;
  Label2 = shared.amplitude;
  Label12 = shared.dB;
  Label16 = shared.channel;
}

void TGenerator::BuildSweepPage() {
  QWidget* page = PageArea(Sweep);
  Label5 = MakeFrequencyLabel(page, "Label5", "Initial Frequency:", 12, 8);
  Label6 = MakeFrequencyLabel(page, "Label6", "Hz", 80, 28);
  fInit = MakeEdit(page, "fInit", "100", 12, 24, 49);
  UpDown3 = MakeSpin(page, "UpDown3", fInit, 10, 22050, 100, 100);
  Label7 = MakeFrequencyLabel(page, "Label7", "Final Frequency:", 104, 8);
  Label8 = MakeFrequencyLabel(page, "Label8", "Hz", 172, 28);
  fFinal = MakeEdit(page, "fFinal", "10000", 104, 24, 49);
  UpDown4 = MakeSpin(page, "UpDown4", fFinal, 10, 22050, 100, 10000);
  Label10 = MakeLabel(page, "Label10", "Duration:", 196, 8);
  Duration = MakeEdit(page, "Duration", "3", 196, 24, 37);
  UpDown5 = MakeSpin(page, "UpDown5", Duration, 1, 5, 1, 3);
  Label9 = MakeLabel(page, "Label9", "s", 252, 28);
  Loop = new QCheckBox(QStringLiteral("Loop"), page);
  Loop->setObjectName(QStringLiteral("Loop"));
  Loop->setGeometry(200, 52, 49, 17);
  Loop->setChecked(true);
  Logarithmic = new QCheckBox(QStringLiteral("Logarithmic"), page);
  Logarithmic->setObjectName(QStringLiteral("Logarithmic"));
  // On the channel list's row, under the waveform: the room beside Loop is
  // too narrow for its caption.
  Logarithmic->setGeometry(108, 150, 85, 17);
  const SharedLabels shared =
      MakeSharedLabels(page, "Label1", "Label13", "Label14", "Label15", "Label17");
  Label1 = shared.device;
  Label13 = shared.amplitude;
  Label14 = shared.dB;
  Label15 = shared.waveForm;
  Label17 = shared.channel;
}

void TGenerator::BuildMenus() {
  File1 = menuBar()->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  SaveWaveFile1 = File1->addAction(QStringLiteral("Save &As..."));
  SaveWaveFile1->setObjectName(QStringLiteral("SaveWaveFile1"));
  N1 = File1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  Exit1 = File1->addAction(QStringLiteral("&Exit"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  // A command on the menu bar itself, not a drop-down.
  About1 = menuBar()->addAction(QStringLiteral("&About"));
  About1->setObjectName(QStringLiteral("About1"));
}

void TGenerator::BindEvents() {
  connect(OnButton, &QPushButton::clicked, this, &TGenerator::OnButtonClick);
  connect(fEdit, &QLineEdit::textChanged, this, &TGenerator::fEditChange);
  connect(fInit, &QLineEdit::textChanged, this, &TGenerator::fEditChange);
  connect(fFinal, &QLineEdit::textChanged, this, &TGenerator::fEditChange);
  connect(WaveForm, &QComboBox::currentIndexChanged, this, &TGenerator::WaveFormChange);
  connect(WaveForm, &QComboBox::currentIndexChanged, this, &TGenerator::fEditChange);
  connect(Channel, &QComboBox::currentIndexChanged, this, &TGenerator::fEditChange);
  connect(UpDown1, &SpinButton::changing, this, &TGenerator::UpDown1Changing);
  for (SpinButton* spin : {UpDown2, UpDown3, UpDown4, UpDown5})
    connect(spin, &SpinButton::changing, this, &TGenerator::UpDown2Changing);
  connect(SaveWaveFile1, &QAction::triggered, this, &TGenerator::SaveWaveFile1Click);
  connect(Exit1, &QAction::triggered, this, &TGenerator::Exit1Click);
  connect(About1, &QAction::triggered, this, &TGenerator::About1Click);
  focusChangedConnection_ =
      connect(qApp, &QApplication::focusChanged, this, &TGenerator::FocusChanged);
}

void TGenerator::FormCreate() {
  WaveForm->setCurrentIndex(0);
  Channel->setCurrentIndex(0);

  // Asks the server, then takes that list with the names a selection follows:
  // ALSA's outputs when no server runs.
  control_->FillDeviceList();
}

void TGenerator::FocusChanged(QWidget* /*old*/, QWidget* now) {
  // Track the field of this window that holds the focus, so that a leave is
  // seen however the focus got away (even into an inactive window).
  if (now == nullptr || now->window() != this || qobject_cast<QMenuBar*>(now) != nullptr) return;
  QWidget* left = fieldWithFocus_;
  const bool isField = now == Amplitude || now == fEdit || now == fInit || now == fFinal;
  fieldWithFocus_ = isField ? now : nullptr;
  if (ignoreLeaves_ || left == nullptr || left == now) return;
  if (left == Amplitude)
    AmplitudeExit();
  else
    fEditExit();
}

}  // namespace sonavel
