/*
 * Builds a one-list dialog whose Save applies the chosen record schedule through
 * ApplyBatchSchedule to the given device store, then closes with Accepted. The list's entries and
 * the values Save applies both come from choices_, so list index and choice index match.
 */
#include "CDevBatchConfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DeviceFormWidgets.h"
#include "LangTranslate.h"
#include "UserRight.h"

namespace vimra {

CDevBatchConfig::CDevBatchConfig(DeviceStore& store, ScheduleStore& schedules, QWidget* parent)
    : QDialog(parent), store_(store), choices_(ScheduleChoices(schedules.Schedules())) {
  setObjectName("CDevBatchConfig");
  setWindowTitle(QStringLiteral("Batch Configuration"));
  auto* label = new QLabel(QStringLiteral("Automatic Recording"), this);
  lang::SetCtrlId(label, 1161);
  list_ = MakeList(this, 1114, choices_);
  list_->setCurrentIndex(0);
  // Without the record right the list cannot be activated, so Save never turns on.
  list_->setEnabled(CheckUserRight(RightRecord, 0) != 0);
  auto* buttons = new QDialogButtonBox(this);
  save_ = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
  lang::SetCtrlId(save_, 1);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  lang::SetCtrlId(cancel, 2);
  // Save turns on at the first activation, even when the user picks the entry already shown.
  save_->setEnabled(false);
  connect(list_, &QComboBox::activated, this, [this] { save_->setEnabled(true); });
  connect(save_, &QPushButton::clicked, this, &CDevBatchConfig::OnSave);
  connect(cancel, &QPushButton::clicked, this, &CDevBatchConfig::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(list_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addStretch(1);
  layout->addWidget(buttons);
  lang::TranslateDialog(this, 271);
  resize(360, sizeHint().height());
}

void CDevBatchConfig::OnSave() {
  // Direct callers get no effect before a choice or with an index outside choices_, such as -1 on
  // an empty list.
  if (!save_->isEnabled()) return;
  const int index = list_->currentIndex();
  if (index < 0 || index >= static_cast<int>(choices_.size())) return;
  ApplyBatchSchedule(store_, choices_[static_cast<size_t>(index)].value);
  accept();
}

}  // namespace vimra
