/*
 * Edits two folder paths, download and snapshot, on a single tab. The fields start with the
 * folders passed in and are read back through DownloadFolder and CaptureFolder. OK and Cancel only
 * close the dialog with accept or reject, so nothing is stored here.
 */
#include "CSystemCfgSheet.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "LangTranslate.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"

namespace vimra::replayer {

CSystemCfgSheet::CSystemCfgSheet(const QString& downloadFolder, const QString& captureFolder, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Tr(IDS_SYSTEM_CONFIG));
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget;
  // The page and its controls are numbered before TranslateDialog runs on the page, so it can
  // retitle them by id; the OK and Cancel texts are set directly.
  page->setProperty("ctrlId", 0);
  auto* grid = new QGridLayout(page);
  auto* downloadLabel = new QLabel("Download folder");
  downloadLabel->setProperty("ctrlId", 1049);
  download_ = new QLineEdit(downloadFolder);
  download_->setProperty("ctrlId", 1048);
  auto* browseDownload = new QPushButton("...");
  browseDownload->setProperty("ctrlId", 1050);
  auto* captureLabel = new QLabel("Snapshot folder");
  captureLabel->setProperty("ctrlId", 1051);
  capture_ = new QLineEdit(captureFolder);
  capture_->setProperty("ctrlId", 1052);
  auto* browseCapture = new QPushButton("...");
  browseCapture->setProperty("ctrlId", 1053);
  grid->addWidget(downloadLabel, 0, 0);
  grid->addWidget(download_, 0, 1);
  grid->addWidget(browseDownload, 0, 2);
  grid->addWidget(captureLabel, 1, 0);
  grid->addWidget(capture_, 1, 1);
  grid->addWidget(browseCapture, 1, 2);
  grid->setRowStretch(2, 1);
  lang::TranslateDialog(page, kDialogId);
  tabs->addTab(page, Tr(IDS_DOWNLOAD_CONFIG));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Tr(IDS_OK));
  buttons->button(QDialogButtonBox::Cancel)->setText(Tr(IDS_CANCEL));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Both browse buttons share Browse; the flag picks the field and the subfolder name.
  connect(browseDownload, &QPushButton::clicked, this, [this] { Browse(true); });
  connect(browseCapture, &QPushButton::clicked, this, [this] { Browse(false); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  // Initial size only; the layout still resizes with the dialog.
  resize(520, 200);
}

QString CSystemCfgSheet::DownloadFolder() const { return download_->text(); }
QString CSystemCfgSheet::CaptureFolder() const { return capture_->text(); }

// folderHook replaces the folder dialog when it is set. An empty result (a cancel) leaves the
// field unchanged. A separator is added only when missing, so "D:/rec" and "D:/rec/" both give
// "D:/rec/Download", or "D:/rec/Capture" for the snapshot field.
void CSystemCfgSheet::Browse(bool download) {
  QString folder =
      folderHook ? folderHook()
                 : QFileDialog::getExistingDirectory(this, Tr(IDS_CHOOSE_PATH), QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  if (!folder.endsWith('/')) folder += '/';
  (download ? download_ : capture_)->setText(folder + (download ? "Download" : "Capture"));
}

}  // namespace vimra::replayer
