// The settings sheet (frame command 32790): one page, "Download config"
// (dialog 184), with the download folder (1048) and the snapshot folder
// (1052) and a browse button for each (1050, 1053).
// User-interface thread only.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;

namespace vimra::replayer {

class CSystemCfgSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 184;

  CSystemCfgSheet(const QString& downloadFolder, const QString& captureFolder, QWidget* parent = nullptr);

  QString DownloadFolder() const;
  QString CaptureFolder() const;
  // Browse (1050 or 1053): the chosen folder with "Download" or "Capture".
  void Browse(bool download);

  // Tests answer the folder dialog.
  std::function<QString()> folderHook;

 private:
  QLineEdit* download_;
  QLineEdit* capture_;
};

}  // namespace vimra::replayer
