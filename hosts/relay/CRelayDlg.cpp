/*
 * Joins the relay controller to the shared service host window. The constructor gives the
 * controller the window's handle and routes the engine's source-opened, source-closed and
 * stop-client messages from the binding to the controller. It also shows the source list and
 * prepares a timer, a child of the window, that refreshes the client counts. The timer starts only
 * in ServiceReady, after a successful set-up, and the destructor stops the controller first.
 */
#include "CRelayDlg.h"

#include <QPainter>
#include <QTableView>
#include <QTimer>

#include "CServerConfig.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "RelayStrings.h"
#include "VideoWidget.h"

namespace vimra::relay {

namespace {

constexpr hosts::HostWindowIds kWindowIds{IDD_RELAY,   IDC_START,     IDC_STOP,     IDC_SETTINGS,
                                          IDC_TOPMOST, IDR_TRAY_MENU, ID_TRAY_EXIT, IDS_EXIT_QUESTION};

}  // namespace

QIcon RelayIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(46, 125, 80));
  p.drawEllipse(QRectF(2, 11, 10, 10));
  p.setBrush(QColor(40, 96, 160));
  p.drawEllipse(QRectF(21, 3, 9, 9));
  p.drawEllipse(QRectF(21, 20, 9, 9));
  p.setPen(QPen(QColor(60, 60, 60), 2.5));
  p.drawLine(QPointF(11, 15), QPointF(22, 8));
  p.drawLine(QPointF(11, 17), QPointF(22, 24));
  return QIcon(pixmap);
}

CRelayDlg::CRelayDlg(QWidget* parent)
    : ServiceHostDialog(QStringLiteral("Relay"), RelayIcon(), "Settings", kWindowIds, parent),
      binding_(new WindowBinding(this)),
      timer_(new QTimer(this)) {
  runSettings = [](CServerConfig& dialog) { return dialog.exec() == QDialog::Accepted; };
  RelayController::Ui ui;
  ui.message = [this](const QString& text) { showMessage(text); };
  ui.failure = [this](const QString& text) { ShowFailure(text); };
  ui.window = binding_->Handle();
  controller_ = std::make_unique<RelayController>(std::move(ui));

  // The message's first parameter is narrowed to int32_t for the controller; the second is unused
  // here.
  binding_->OnMessage(castline::WM_TRANSMIT_SOURCE_OPENED,
                      [this](uintptr_t w, intptr_t) { controller_->OnSourceOpened(static_cast<int32_t>(w)); });
  binding_->OnMessage(castline::WM_TRANSMIT_SOURCE_CLOSED,
                      [this](uintptr_t w, intptr_t) { controller_->OnSourceClosed(static_cast<int32_t>(w)); });
  binding_->OnMessage(castline::WM_TRANSMIT_STOP_CLIENT,
                      [this](uintptr_t w, intptr_t l) { controller_->OnStopClient(w, l); });

  lang::SetCtrlId(SourceView(), IDC_SOURCES);
  SourceView()->setSelectionMode(QAbstractItemView::SingleSelection);
  ShowModel(&controller_->Sources(), {250, 100, 100});
  resize(500, 320);

  timer_->setInterval(kCountsTimerMs);
  // The counts are refreshed on the user-interface thread at each kCountsTimerMs tick.
  connect(timer_, &QTimer::timeout, this, [this] { controller_->RefreshCounts(); });
}

CRelayDlg::~CRelayDlg() {
  // The engine posts to this window: it stops before the window goes.
  controller_->Stop();
}

WindowHandle CRelayDlg::Handle() const { return binding_->Handle(); }

bool CRelayDlg::SetUpService() { return controller_->SetUp(); }

bool CRelayDlg::StartService() { return controller_->Start(); }

void CRelayDlg::StopService() { controller_->Stop(); }

void CRelayDlg::ServiceReady() {
  controller_->Sources().Retranslate();
  // Started here rather than in the constructor, so the counts are never polled before set-up has
  // succeeded.
  timer_->start();
}

void CRelayDlg::OnSettings() {
  const RelaySettings& s = controller_->Settings();
  // The dialog opens on the current settings; the controller receives the new values only on OK.
  CServerConfig dialog(s.listenIp, s.rtspPort, s.transPerChannel, this);
  if (runSettings(dialog)) controller_->ApplySettings(dialog.Address(), dialog.Port(), dialog.PerSource());
}

}  // namespace vimra::relay
