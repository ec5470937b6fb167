#pragma once

// The output device list (WaveDevice) as the sound server has it: the default
// output first, each entry known by the server's name for it. A description
// too wide for the closed list is shown there elided in the middle, and whole
// in the open list and in the entry's tooltip.

#include <QString>
#include <vector>

#include "audio/wave_output.h"

class QComboBox;

namespace sonavel {

// The role that holds an entry's server name, and the one with its whole
// description.
inline constexpr int kDeviceNameRole = Qt::UserRole;
inline constexpr int kDeviceDescriptionRole = Qt::UserRole + 1;

// Makes `list`'s open list show whole descriptions.
void PrepareDeviceList(QComboBox* list);

// Fills `list` with `devices`. The selection stays with the device that was
// selected (by its server name); when that one is gone, or none was, the
// first entry (the default output) is selected, or none when the list is
// empty. Emits no signals of the list.
void FillDeviceList(QComboBox* list, const std::vector<OutputDevice>& devices);

}  // namespace sonavel
