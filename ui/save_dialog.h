#pragma once

// The save-file dialog of Save As, with the settings it keeps for the run.

#include <QString>

class QWidget;

namespace sonavel {

class SaveDialog {
 public:
  // The name the dialog starts with; after a confirmed save, the full chosen
  // path, so the next save starts there.
  QString FileName = QStringLiteral("signal.pcm");
  // Appended to a name typed without an extension.
  QString DefaultExt = QStringLiteral("pcm");
  // One entry, shown by its description.
  QString Filter = QStringLiteral("PCM-Data (*.pcm)");

  // Shows the modal dialog over `parent`. On confirmation FileName becomes the
  // chosen path and true is returned; an existing file is not questioned.
  bool Execute(QWidget* parent);
};

}  // namespace sonavel
