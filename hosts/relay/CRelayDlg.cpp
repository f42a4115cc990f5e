#include "CRelayDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "CServerConfig.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "RelayStrings.h"
#include "VideoWidget.h"

namespace vimra::relay {

namespace {

constexpr int kColumnWidths[SourceListModel::kColumns] = {250, 100, 100};

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setAutoDefault(false);  // Enter presses nothing
  lang::SetCtrlId(b, id);
  return b;
}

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
    : ServiceHostDialog(QStringLiteral("Relay"), RelayIcon(), parent),
      binding_(new WindowBinding(this)),
      list_(new QTableView(this)),
      start_(Button("Start service", IDC_START, this)),
      stop_(Button("Stop service", IDC_STOP, this)),
      settings_(Button("Settings", IDC_SETTINGS, this)),
      timer_(new QTimer(this)) {
  runSettings = [](CServerConfig& dialog) { return dialog.exec() == QDialog::Accepted; };
  RelayController::Ui ui;
  ui.message = [this](const QString& text) { showMessage(text); };
  ui.window = binding_->Handle();
  controller_ = std::make_unique<RelayController>(std::move(ui));

  binding_->OnMessage(castline::WM_TRANSMIT_SOURCE_OPENED,
                      [this](uintptr_t w, intptr_t) { controller_->OnSourceOpened(static_cast<int32_t>(w)); });
  binding_->OnMessage(castline::WM_TRANSMIT_SOURCE_CLOSED,
                      [this](uintptr_t w, intptr_t) { controller_->OnSourceClosed(static_cast<int32_t>(w)); });
  binding_->OnMessage(castline::WM_TRANSMIT_STOP_CLIENT,
                      [this](uintptr_t w, intptr_t l) { controller_->OnStopClient(w, l); });

  lang::SetCtrlId(TopMostBox(), IDC_TOPMOST);
  lang::SetCtrlId(list_, IDC_SOURCES);
  list_->setModel(&controller_->Sources());
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  for (int c = 0; c < SourceListModel::kColumns; ++c) list_->setColumnWidth(c, kColumnWidths[c]);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(settings_);
  buttons->addStretch();
  buttons->addWidget(TopMostBox());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(500, 320);

  stop_->setEnabled(false);
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(settings_, &QPushButton::clicked, this, [this] { OnSettings(); });
  timer_->setInterval(kCountsTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { controller_->RefreshCounts(); });
}

CRelayDlg::~CRelayDlg() {
  // The engine posts to this window: it stops before the window goes.
  controller_->Stop();
}

WindowHandle CRelayDlg::Handle() const { return binding_->Handle(); }

void CRelayDlg::InitDialog() {
  lang::TranslateDialog(this, IDD_RELAY);
  if (!controller_->SetUp()) {
    // Without settings the window stays, inert.
    start_->setEnabled(false);
    stop_->setEnabled(false);
    settings_->setEnabled(false);
    return;
  }
  AddTrayIcon(IDR_TRAY_MENU, ID_TRAY_EXIT);
  controller_->Sources().Retranslate();
  timer_->start();
  OnStart();
}

void CRelayDlg::OnStart() {
  if (controller_->Start()) SetRunning(true);
}

void CRelayDlg::OnStop() {
  controller_->Stop();
  SetRunning(false);
}

void CRelayDlg::SetRunning(bool running) {
  start_->setEnabled(!running);
  stop_->setEnabled(running);
}

void CRelayDlg::OnSettings() {
  const RelaySettings& s = controller_->Settings();
  CServerConfig dialog(s.listenIp, s.rtspPort, s.transPerChannel, this);
  if (runSettings(dialog)) controller_->ApplySettings(dialog.Address(), dialog.Port(), dialog.PerSource());
}

QString CRelayDlg::ExitQuestion() const { return QString::fromStdString(lang::GetLangString(IDS_EXIT_QUESTION)); }

void CRelayDlg::StopForExit() { OnStop(); }

}  // namespace vimra::relay
