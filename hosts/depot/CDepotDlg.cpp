/*
 * Joins the record file server's controller to the shared service host window. The constructor
 * wires the controller's Ui callbacks to message boxes and to posted NoticeEvents, and shows the
 * controller's client log in the table. The service hooks forward to the controller. Engine
 * threads only post notices; customEvent takes them on the user-interface thread and adds them to
 * the log.
 */
#include "CDepotDlg.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTableView>

#include "CConfigDlg.h"
#include "DepotStrings.h"
#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra::depot {

namespace {

// Registered once, so this number cannot clash with any other custom event type registered in the
// program.
const QEvent::Type kNoticeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// WM_CLIENT_REQUEST or WM_CLIENT_LOGOUT with the notice it carries; a
// notice still queued when the window goes is freed with its event.
class NoticeEvent : public QEvent {
 public:
  explicit NoticeEvent(DepotNotice notice) : QEvent(kNoticeEventType), notice(std::move(notice)) {}
  const DepotNotice notice;
};

constexpr hosts::HostWindowIds kWindowIds{IDD_DEPOT,   IDC_START,     IDC_STOP,     IDC_SETTINGS,
                                          IDC_TOPMOST, IDR_TRAY_MENU, ID_TRAY_EXIT, IDS_EXIT_QUESTION};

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
    : ServiceHostDialog(QStringLiteral("Depot"), DepotIcon(), "System settings", kWindowIds, parent) {
  // Accepted means OK was pressed; only then does OnSettings hand the dialog's values to the
  // controller.
  runSettings = [](CConfigDlg& dialog) { return dialog.exec() == QDialog::Accepted; };

  DepotController::Ui ui;
  ui.message = [this](const QString& text) { showMessage(text); };
  ui.failure = [this](const QString& text) { ShowFailure(text); };
  // Runs on the engine's client threads: postEvent queues the event and takes ownership of it, and
  // this callback always reports true.
  ui.post = [this](DepotNotice notice) {
    QCoreApplication::postEvent(this, new NoticeEvent(std::move(notice)));
    return true;
  };
  controller_ = std::make_unique<DepotController>(std::move(ui));

  ShowModel(&controller_->Log(), {150, 150, 100, 500});
  resize(940, 420);
}

CDepotDlg::~CDepotDlg() {
  // The engine's threads post to this window: they end before it does.
  controller_->Stop();
}

bool CDepotDlg::SetUpService() { return controller_->SetUp(); }

bool CDepotDlg::StartService() { return controller_->Start(); }

void CDepotDlg::StopService() { controller_->Stop(); }

void CDepotDlg::ServiceReady() { controller_->Log().Retranslate(); }

void CDepotDlg::OnSettings() {
  CConfigDlg dialog(controller_->ListenIp(), controller_->ListenPort(), this);
  if (runSettings(dialog)) controller_->ApplySettings(dialog.Address(), dialog.Port());
}

void CDepotDlg::customEvent(QEvent* event) {
  if (event->type() != kNoticeEventType) return;
  controller_->HandleNotice(static_cast<NoticeEvent*>(event)->notice);
  // The newest row is appended last, so scrolling to the bottom keeps it in sight.
  LogView()->scrollToBottom();
}

}  // namespace vimra::depot
