/*
 * Walks one table of controls and gives each its accessible name, its unit and its label. The
 * table's name serves twice: as the spoken name and, with a colon added, as the text that finds
 * the label.
 */
#include "ui/screen_reader_names.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/accessible_controls.h"
#include "ui/device_list.h"
#include "ui/spin_button.h"
#include "ui/unit1.h"

namespace sonavel {

void NameControlsForScreenReaders(TGenerator& w) {
  const struct {
    const char* name;  // its label, on either page, is the name and a colon
    QWidget* control;
    SpinButton* spin;
    const char* unit;
  } controls[] = {
      {"Frequency", w.fEdit, w.UpDown2, "Hz"},
      {"Initial Frequency", w.fInit, w.UpDown3, "Hz"},
      {"Final Frequency", w.fFinal, w.UpDown4, "Hz"},
      {"Duration", w.Duration, w.UpDown5, "s"},
      {"Amplitude", w.Amplitude, w.UpDown1, "dB"},
      {"Wave Form", w.WaveForm, nullptr, ""},
      {"Wave Device", w.WaveDevice, nullptr, ""},
      {"Channel", w.Channel, nullptr, ""},
  };
  const QList<QLabel*> labels = w.findChildren<QLabel*>();
  for (const auto& c : controls) {
    const QString name = QString::fromLatin1(c.name);
    c.control->setAccessibleName(name);
    c.control->setAccessibleDescription(QString::fromLatin1(c.unit));
    // The three lists have no spin button.
    if (c.spin != nullptr) {
      c.spin->setAccessibleName(name);
      c.spin->setAccessibleDescription(QString::fromLatin1(c.unit));
    }
    if (auto* list = qobject_cast<QComboBox*>(c.control)) ExposeEntryShown(list);
    for (QLabel* label : labels) {
      // The whole text must match, so "Frequency:" is not confused with "Initial Frequency:". The
      // loop goes on after a match, so each label with that text leads to the control.
      if (label->text() == name + QLatin1Char(':')) label->setBuddy(c.control);
    }
  }
}

}  // namespace sonavel
