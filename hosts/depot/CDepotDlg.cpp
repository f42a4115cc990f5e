#include "CDepotDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "CConfigDlg.h"
#include "DepotStrings.h"
#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra::depot {

namespace {

const QEvent::Type kNoticeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// WM_CLIENT_REQUEST or WM_CLIENT_LOGOUT with the notice it carries; a
// notice still queued when the window goes is freed with its event.
class NoticeEvent : public QEvent {
 public:
  explicit NoticeEvent(DepotNotice notice) : QEvent(kNoticeEventType), notice(std::move(notice)) {}
  const DepotNotice notice;
};

constexpr int kColumnWidths[ClientLogModel::kColumns] = {150, 150, 100, 500};

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setAutoDefault(false);  // Enter presses nothing
  lang::SetCtrlId(b, id);
  return b;
}

}  // namespace

QIcon DepotIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 96, 160));
  p.drawRoundedRect(QRectF(2, 4, 28, 24), 4, 4);
  p.setBrush(QColor(235, 240, 248));
  p.drawRect(QRectF(7, 9, 18, 3));
  p.drawRect(QRectF(7, 15, 18, 3));
  p.drawRect(QRectF(7, 21, 12, 3));
  return QIcon(pixmap);
}

CDepotDlg::CDepotDlg(QWidget* parent)
    : ServiceHostDialog(QStringLiteral("Depot"), DepotIcon(), parent),
      log_(new QTableView(this)),
      start_(Button("Start service", IDC_START, this)),
      stop_(Button("Stop service", IDC_STOP, this)),
      settings_(Button("System settings", IDC_SETTINGS, this)) {
  runSettings = [](CConfigDlg& dialog) { return dialog.exec() == QDialog::Accepted; };

  DepotController::Ui ui;
  ui.message = [this](const QString& text) { showMessage(text); };
  ui.post = [this](DepotNotice notice) {
    QCoreApplication::postEvent(this, new NoticeEvent(std::move(notice)));
    return true;
  };
  controller_ = std::make_unique<DepotController>(std::move(ui));

  lang::SetCtrlId(TopMostBox(), IDC_TOPMOST);
  log_->setModel(&controller_->Log());
  log_->setShowGrid(true);
  log_->setSelectionBehavior(QAbstractItemView::SelectRows);
  log_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  log_->verticalHeader()->hide();
  for (int c = 0; c < ClientLogModel::kColumns; ++c) log_->setColumnWidth(c, kColumnWidths[c]);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(settings_);
  buttons->addStretch();
  buttons->addWidget(TopMostBox());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(log_);
  layout->addLayout(buttons);
  resize(940, 420);

  stop_->setEnabled(false);
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(settings_, &QPushButton::clicked, this, [this] { OnSettings(); });
}

CDepotDlg::~CDepotDlg() {
  // The engine's threads post to this window: they end before it does.
  controller_->Stop();
}

void CDepotDlg::InitDialog() {
  lang::TranslateDialog(this, IDD_DEPOT);
  if (!controller_->SetUp()) {
    // Without a database or settings the window stays, inert.
    start_->setEnabled(false);
    stop_->setEnabled(false);
    settings_->setEnabled(false);
    return;
  }
  AddTrayIcon(IDR_TRAY_MENU, ID_TRAY_EXIT);
  OnStart();
  controller_->Log().Retranslate();
}

void CDepotDlg::OnStart() {
  if (controller_->Start()) SetRunning(true);
}

void CDepotDlg::OnStop() {
  controller_->Stop();
  SetRunning(false);
}

void CDepotDlg::SetRunning(bool running) {
  start_->setEnabled(!running);
  stop_->setEnabled(running);
}

void CDepotDlg::OnSettings() {
  CConfigDlg dialog(controller_->ListenIp(), controller_->ListenPort(), this);
  if (runSettings(dialog)) controller_->ApplySettings(dialog.Address(), dialog.Port());
}

QString CDepotDlg::ExitQuestion() const { return QString::fromStdString(lang::GetLangString(IDS_EXIT_QUESTION)); }

void CDepotDlg::StopForExit() { OnStop(); }

void CDepotDlg::customEvent(QEvent* event) {
  if (event->type() != kNoticeEventType) return;
  controller_->HandleNotice(static_cast<NoticeEvent*>(event)->notice);
  log_->scrollToBottom();
}

}  // namespace vimra::depot
