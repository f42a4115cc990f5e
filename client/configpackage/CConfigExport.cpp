/*
 * Builds the export and import dialog and serves as the view for its ConfigExportForm. The
 * constructor makes one box for each entry of kBoxes, all of them checked, and lays them out three
 * to a row. Each box is recorded with its control id, and Selection reads the boxes back into a
 * ConfigSelection through member pointers. The buttons hand the work to the form, which calls back
 * into the file choosers, the message boxes and the progress bar defined below.
 */
#include "CConfigExport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

// Ties a box's control id and fallback text to the ConfigSelection field it sets, so the layout
// and Selection both work from one table.
struct BoxSpec {
  int ctrlId;
  const char* text;
  bool ConfigSelection::*field;
};
constexpr BoxSpec kBoxes[] = {
    {1138, "alarm information", &ConfigSelection::alarm},
    {1129, "device and group information", &ConfigSelection::device},
    {1135, "local configuration", &ConfigSelection::local},
    {1130, "schedules", &ConfigSelection::schedule},
    {1131, "alarm linkage", &ConfigSelection::linkage},
    {1133, "electronic map", &ConfigSelection::emap},
    {1042, "sound files", &ConfigSelection::sound},
    {1136, "user information", &ConfigSelection::user},
    {1047, "log information", &ConfigSelection::log},
};

constexpr char kFilter[] = "(*.cfg) (*.cfg);;All Files (*.*) (*)";

}  // namespace

CConfigExport::CConfigExport(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Configuration Export and Import");

  auto* frame = new QGroupBox(this);
  lang::SetCtrlId(frame, 1217);
  auto* grid = new QGridLayout(frame);
  int i = 0;
  for (const BoxSpec& spec : kBoxes) {
    auto* box = new QCheckBox(QString::fromUtf8(spec.text), frame);
    lang::SetCtrlId(box, spec.ctrlId);
    box->setChecked(true);
    // Three to a row: box i goes to row i/3 and column i%3, so the ninth box (i=8) lands at row 2,
    // column 2.
    grid->addWidget(box, i / 3, i % 3);
    // boxes_ keeps kBoxes' order, and Box searches it in a linear pass by id.
    boxes_.emplace_back(spec.ctrlId, box);
    ++i;
  }

  progress_ = new QProgressBar(this);
  lang::SetCtrlId(progress_, 1128);
  progress_->setRange(0, 100);
  // Keeps its room while hidden, so the buttons do not move.
  QSizePolicy keep = progress_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(keep);
  progress_->hide();

  auto* exportButton = new QPushButton("Export", this);
  lang::SetCtrlId(exportButton, 1060);
  auto* importButton = new QPushButton("Import", this);
  lang::SetCtrlId(importButton, 1070);
  connect(exportButton, &QPushButton::clicked, this, [this] {
    // The selection is read from the boxes at the moment of the click, so the export carries what
    // is checked then.
    form_.selection = Selection();
    form_.OnExport();
  });
  connect(importButton, &QPushButton::clicked, this, [this] { form_.OnImport(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(exportButton);
  buttons->addWidget(importButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  // Translation runs last, once every control carries its id, so it can replace the fallback
  // texts.
  lang::TranslateDialog(this, kDialogId);
}

QCheckBox* CConfigExport::Box(int ctrlId) const {
  for (const auto& [id, box] : boxes_)
    if (id == ctrlId) return box;
  return nullptr;
}

ConfigSelection CConfigExport::Selection() const {
  ConfigSelection selection;
  // Box is never null here, because the constructor made a box for each entry of kBoxes.
  for (const BoxSpec& spec : kBoxes) selection.*spec.field = Box(spec.ctrlId)->isChecked();
  return selection;
}

std::string CConfigExport::ChooseSaveFile(const std::string& proposedName) {
  // No question before an existing package is replaced: the user named it.
  return QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(proposedName), kFilter, nullptr,
                                      QFileDialog::DontConfirmOverwrite)
      .toStdString();
}

std::string CConfigExport::ChooseOpenFile() {
  return QFileDialog::getOpenFileName(this, QString(), QString(), kFilter).toStdString();
}

void CConfigExport::ShowMessage(const std::string& text) { AppMessageBox(text); }

void CConfigExport::ShowWarning(const std::string& text) {
  QMessageBox::warning(this, "Warning", QString::fromStdString(text));
}

void CConfigExport::ShowProgress(bool shown) {
  progress_->setVisible(shown);
  // The bar is seen to move although the job runs on this thread.
  if (shown) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CConfigExport::SetProgress(int value) {
  progress_->setValue(value);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vimra
