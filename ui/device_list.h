#pragma once

// The output device list (WaveDevice) as the sound server has it: the default
// output first, each entry known by the server's name for it and shown by its
// whole description. Only the closed list's painting shortens a description
// too wide for it, in the middle, to the room its style really gives the text;
// the entries, the open list, the tooltips and what a screen reader reads stay
// whole. A tooltip also tells when the output runs at another rate than the
// window's signals, which the sound server then resamples.

#include <QComboBox>
#include <QString>
#include <vector>

#include "audio/wave_output.h"

namespace sonavel {

// The role that holds an entry's server name.
inline constexpr int kDeviceNameRole = Qt::UserRole;

// Whether the closed `list` shows `text` whole, with the room its style
// really gives the text.
bool ShowsWhole(const QComboBox& list, const QString& text);

class DeviceList : public QComboBox {
  Q_OBJECT

 public:
  explicit DeviceList(QWidget* parent = nullptr);

  // Fills the list with `devices`. The selection stays with the device that
  // was selected (by its server name); when that one is gone, or none was,
  // the first entry (the default output) is selected, or none when the list
  // is empty. Emits no signals of the list. With `namesInToolTips` (ALSA's
  // outputs, whose names are what an engineer knows them by), each tooltip
  // adds the device's name on a line of its own.
  void Fill(const std::vector<OutputDevice>& devices, bool namesInToolTips = false);

  // The text the closed list paints for the selected entry.
  QString ShownText() const;

  // An entry's tooltip: the whole description; with `withName` the device's
  // name on a line of its own; and on a line of its own "The output runs at
  // 48000 Hz; the signal is resampled." when the device runs at another rate
  // than the window's signals (the default format's).
  static QString ToolTipOf(const OutputDevice& device, bool withName = false);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The closed list's tooltip is the selected entry's (see ToolTipOf).
  void FollowSelection();
};

}  // namespace sonavel
