#include "ui/screen_reader_names.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/spin_button.h"
#include "ui/unit1.h"

namespace sonavel {

void NameControlsForScreenReaders(TGenerator& w) {
  const struct {
    const char* label;  // the text of its label, on either page
    const char* name;
    QWidget* control;
    SpinButton* spin;
    const char* unit;
  } controls[] = {
      {"Frequency:", "Frequency", w.fEdit, w.UpDown2, "Hz"},
      {"Initial Frequency:", "Initial Frequency", w.fInit, w.UpDown3, "Hz"},
      {"Final Frequency:", "Final Frequency", w.fFinal, w.UpDown4, "Hz"},
      {"Duration:", "Duration", w.Duration, w.UpDown5, "s"},
      {"Amplitude:", "Amplitude", w.Amplitude, w.UpDown1, "dB"},
      {"Wave Form:", "Wave Form", w.WaveForm, nullptr, ""},
      {"Wave Device:", "Wave Device", w.WaveDevice, nullptr, ""},
  };
  for (const auto& c : controls) {
    const QString name = QString::fromLatin1(c.name);
    c.control->setAccessibleName(name);
    c.control->setAccessibleDescription(QString::fromLatin1(c.unit));
    if (c.spin != nullptr) {
      c.spin->setAccessibleName(name);
      c.spin->setAccessibleDescription(QString::fromLatin1(c.unit));
    }
    for (QLabel* label : w.findChildren<QLabel*>()) {
      if (label->text() == QLatin1String(c.label)) label->setBuddy(c.control);
    }
  }
}

}  // namespace sonavel
