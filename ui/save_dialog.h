#pragma once

// The save-file dialog of Save As, with the settings it keeps for the run.

#include <QString>
#include <QStringList>

class QWidget;

namespace sonavel {

// The file types Save As offers, in the order of the dialog's list.
enum class SaveFileType { kPcmData = 0, kWavAudio = 1 };

class SaveDialog {
 public:
  // The name the dialog starts with; after a confirmed save, the full chosen
  // path, so the next save starts there.
  QString FileName = QStringLiteral("signal.pcm");
  // The types offered, shown by their descriptions, the default first; each
  // one's extension is that of its pattern.
  QStringList Filter = {QStringLiteral("PCM-Data (*.pcm)"), QStringLiteral("WAV audio (*.wav)")};
  // The type the dialog starts with; after a confirmed save, the type of the
  // file to write: the one whose extension the chosen name ends in (in any
  // case), or for a name ending in neither, the type chosen in the list,
  // which also gives such a name its extension when it has none.
  SaveFileType FileType = SaveFileType::kPcmData;

  // Shows the modal dialog over `parent`. On confirmation FileName and
  // FileType become the chosen ones and true is returned; an existing file is
  // not questioned.
  bool Execute(QWidget* parent);
};

}  // namespace sonavel
