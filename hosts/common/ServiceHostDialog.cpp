/*
 * Builds the window the service hosts share: a table, Start, Stop and Settings buttons and a
 * top-most box. It drives the service through SetUpService, ServiceReady, StartService and
 * StopService. InitDialog translates the texts, sets the service up, adds the tray icon and starts
 * the service. Closing the window hides it to the tray, and only Exit, once confirmed, stops the
 * service and ends the dialog. Messages go through the showMessage and askOk members.
 */
#include "ServiceHostDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>

#include "Ipc.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Trace.h"
#include "WindowFront.h"

namespace vimra::hosts {

namespace {

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setAutoDefault(false);  // Enter presses nothing
  lang::SetCtrlId(b, id);
  return b;
}

}  // namespace

ServiceHostDialog::ServiceHostDialog(const QString& title, const QIcon& icon, const char* settingsText,
                                     const HostWindowIds& ids, QWidget* parent)
    : QDialog(parent),
      title_(title),
      icon_(icon),
      ids_(ids),
      topMost_(new QCheckBox(QStringLiteral("Top most"), this)),
      list_(new QTableView(this)),
      start_(Button("Start service", ids.start, this)),
      stop_(Button("Stop service", ids.stop, this)),
      settings_(Button(settingsText, ids.settings, this)) {
  // Both boxes carry the window title; ShowFailure and OnExit reach them only through these
  // members.
  showMessage = [this](const QString& text) { QMessageBox::information(this, title_, text); };
  askOk = [this](const QString& text) {
    return QMessageBox::warning(this, title_, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  setWindowTitle(title);
  setWindowIcon(icon);
  connect(topMost_, &QCheckBox::clicked, this, [this](bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window in Qt, so it is shown again.
    show();
  });

  lang::SetCtrlId(topMost_, ids.topMost);
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(settings_);
  buttons->addStretch();
  buttons->addWidget(topMost_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  // Nothing runs yet; SetRunning enables Stop once a start succeeds.
  stop_->setEnabled(false);
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(settings_, &QPushButton::clicked, this, [this] { OnSettings(); });
}

void ServiceHostDialog::ShowModel(QAbstractItemModel* model, std::initializer_list<int> columnWidths) {
  list_->setModel(model);
  int column = 0;
  // Widths go to columns in order from the first; columns given no width keep the view's default.
  for (int width : columnWidths) list_->setColumnWidth(column++, width);
}

void ServiceHostDialog::InitDialog() {
  lang::TranslateDialog(this, ids_.dialog);
  // When the service cannot be set up, every button stays disabled and no tray icon is added, so
  // closing the window leads straight to OnExit.
  if (!SetUpService()) {
    start_->setEnabled(false);
    stop_->setEnabled(false);
    settings_->setEnabled(false);
    return;
  }
  AddTrayIcon();
  ServiceReady();
  OnStart();
}

void ServiceHostDialog::OnStart() {
  // A failed start leaves the buttons as they were, so Start stays enabled for another try.
  if (StartService()) SetRunning(true);
}

void ServiceHostDialog::OnStop() {
  // The buttons show the stopped state after StopService whatever it did.
  StopService();
  SetRunning(false);
}

void ServiceHostDialog::ShowFailure(const QString& text) {
  WriteFailure(title_, text);
  showMessage(text);
}

void ServiceHostDialog::SetRunning(bool running) {
  start_->setEnabled(!running);
  stop_->setEnabled(running);
}

void ServiceHostDialog::OnExit() {
  if (!askOk(QString::fromStdString(lang::GetLangString(ids_.exitQuestion)))) return;
  show();
  OnStop();
  if (tray_) tray_->hide();
  // done(0) emits finished, which RunHostWindow connects to app.exit(0).
  done(0);
}

void ServiceHostDialog::BringToFront() { BringWindowToFront(this, true); }

void ServiceHostDialog::AddTrayIcon() {
  // Added once; with no system tray there is no icon, and closeEvent exits instead of hiding.
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(icon_, this);
  tray_->setToolTip(title_);
  auto* menu = new QMenu(this);
  QAction* exit = menu->addAction(QStringLiteral("Exit"));
  lang::SetCmdId(exit, ids_.trayExit);
  lang::TranslateMenu(menu, ids_.trayMenu);
  connect(exit, &QAction::triggered, this, [this] { OnExit(); });
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click toggles the window; double-clicks and the context menu pass over.
    if (reason != QSystemTrayIcon::Trigger) return;
    if (isVisible())
      hide();
    else
      BringToFront();
  });
  tray_->show();
}

void ServiceHostDialog::closeEvent(QCloseEvent* event) {
  // The close itself is always refused; hiding or OnExit decides what follows.
  event->ignore();
  if (!tray_) {
    // Nowhere to hide to: closing is the way out.
    OnExit();
    return;
  }
  if (!tray_->isVisible()) tray_->show();
  hide();
}

void ServiceHostDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Escape would reject the dialog and Enter press a default button; both are swallowed so
    // neither ends the host.
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void WriteFailure(const QString& program, const QString& text) {
  // The box's paragraphs as one line, so that each failure is one line of
  // a log.
  const QString line = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
  VTRACE_ERROR(program.toUtf8().constData(), "%s", line.toUtf8().constData());
}

std::unique_ptr<ipc::WindowRegistration> RegisterHostWindow(ServiceHostDialog& dialog, const char* windowClass,
                                                            const char* title) {
  ipc::WindowHandlers handlers;
  handlers.raise = QueuedRaise(&dialog);
  return ipc::RegisterWindow(windowClass, title, std::move(handlers));
}

}  // namespace vimra::hosts
