/*
 * Builds the Chrono dialog and wires it to a ChronoController, which holds the rules and the
 * state. Each user action calls one controller method and then usually calls Refresh, which
 * re-reads the controller into the two list models, the enabled states and the
 * automatic-synchronisation timer. Worker results arrive as WM_SYNC_RESULT and WM_SYNC_DONE
 * messages through the WindowBinding, whose handle was given to the PostingSink. After
 * construction, InitDialog must be called: it loads the settings, starts the one-second PC clock
 * and shows either the tray icon or the window. Exit pushes the fields to the controller, stops
 * both timers and quits the application.
 */
#include "COV_ChronoDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "ChronoIcons.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "ToolListModel.h"
#include "VideoWidget.h"
#include "WindowFront.h"

namespace vimra::chrono {

namespace {

// Language string ids; ChronoApp registers built-in texts for 101, 103 and 105.
constexpr uint32_t kAboutText = 101;
constexpr uint32_t kDeviceNameText = 103;
constexpr uint32_t kResultText = 105;
// The PC clock labels refresh once a second.
constexpr int kTimer1Ms = 1000;

// Tags a widget with its language-file control id and returns it, so creating and tagging fit in
// one expression.
template <typename W>
W* WithId(W* widget, int id) {
  lang::SetCtrlId(widget, id);
  return widget;
}

// The device list (one column, "Device name") or the chosen list ("Device
// name", "Result") over the controller's rows; rows share one icon.
tools::ToolListModel* ListModel(const ChronoController& controller, bool chosen, QObject* parent) {
  tools::ToolListModel::Source source;
  source.columns = chosen ? 2 : 1;
  if (chosen) {
    // The lambdas capture the controller by reference and query it on every call, so the model
    // caches no rows; after the controller changes, Reset makes the views read again.
    source.rows = [&controller] { return controller.Chosen().size(); };
    source.text = [&controller](size_t row, int column) {
      const ChosenRow& c = controller.Chosen()[row];
      // Column 0 shows the device record's name; any other column shows the last result text.
      return QString::fromStdString(column == 0 ? c.record->name : c.result);
    };
  } else {
    source.rows = [&controller] { return controller.Devices().size(); };
    source.text = [&controller](size_t row, int) { return QString::fromStdString(controller.Devices()[row]->name); };
  }
  // The icon is fetched once, when the model is built, and copied into the lambda, so every row
  // returns the same picture.
  source.picture = [icon = DeviceRowIcon()](size_t) { return QVariant(icon); };
  source.title = [](int column) {
    return QString::fromStdString(lang::GetLangString(column == 0 ? kDeviceNameText : kResultText));
  };
  return new tools::ToolListModel(std::move(source), parent);
}

QTableView* MakeList(tools::ToolListModel* model, std::initializer_list<int> widths, QWidget* parent) {
  QTableView* view = tools::MakeListView(model, 20, parent);
  int column = 0;
  int total = 0;
  for (int w : widths) {
    view->setColumnWidth(column++, w);
    total += w;
  }
  // The minimum width is the sum of the column widths plus 4; for the chosen list that is 212+80+4
  // = 296.
  view->setMinimumWidth(total + 4);
  return view;
}

}  // namespace

// The initializers depend on their order: binding_ must exist before sink_ takes its handle, and
// sink_ before controller_ receives *sink_. Members initialise in their declaration order in the
// header, which matches this order.
COV_ChronoDlg::COV_ChronoDlg(web::Timeouts timeouts, QWidget* parent)
    : QDialog(parent),
      binding_(new WindowBinding(this)),
      sink_(std::make_unique<PostingSink>(binding_->Handle())),
      controller_(*sink_, timeouts),
      showMessage_([this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); }) {
  setWindowTitle("Chrono");
  setWindowIcon(ChronoIcon());
  BuildControls();
  BuildTray();
  // Carries a row index and an ok flag. Only the chosen list, which shows the results, is reset.
  binding_->OnMessage(WM_SYNC_RESULT, [this](uintptr_t row, intptr_t ok) {
    controller_.SyncResult(row, ok != 0);
    chosenModel_->Reset();
  });
  // When the whole run ends, a full Refresh recomputes the enabled states and the timer from the
  // controller.
  binding_->OnMessage(WM_SYNC_DONE, [this](uintptr_t, intptr_t) {
    controller_.SyncDone();
    Refresh();
  });
  // Runs after BuildControls, once every control carries its id.
  lang::TranslateDialog(this, kDialogId);
}

COV_ChronoDlg::~COV_ChronoDlg() = default;

void COV_ChronoDlg::BuildControls() {
  // The models are built before the views that show them.
  deviceModel_ = ListModel(controller_, false, this);
  chosenModel_ = ListModel(controller_, true, this);
  deviceList_ = WithId(MakeList(deviceModel_, {293}, this), kDeviceList);
  chosenList_ = WithId(MakeList(chosenModel_, {212, 80}, this), kChosenList);
  chooseAll_ = WithId(new QPushButton("=>", this), kChooseAll);
  clearChosen_ = WithId(new QPushButton("<=", this), kClearChosen);

  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(chooseAll_);
  middle->addWidget(clearChosen_);
  middle->addStretch();
  auto* lists = new QHBoxLayout;
  lists->addWidget(deviceList_);
  lists->addLayout(middle);
  lists->addWidget(chosenList_);

  // The device's clock, read by Get time for the picked device.
  auto* deviceGroup = WithId(new QGroupBox("Device time", this), kDeviceClockGroup);
  picked_ = WithId(new QLabel(deviceGroup), kPickedDevice);
  deviceDate_ = WithId(new QLabel(deviceGroup), kDeviceDate);
  deviceTime_ = WithId(new QLabel(deviceGroup), kDeviceTime);
  getTime_ = WithId(new QPushButton("Get time", deviceGroup), kGetTime);
  auto* deviceBox = new QGridLayout(deviceGroup);
  deviceBox->addWidget(picked_, 0, 0, 1, 2);
  deviceBox->addWidget(deviceDate_, 1, 0);
  deviceBox->addWidget(deviceTime_, 1, 1);
  deviceBox->addWidget(getTime_, 2, 0, 1, 2);

  // This machine's clock, and the synchronisation by hand.
  auto* pcGroup = WithId(new QGroupBox("PC time", this), kPcClockGroup);
  pcDate_ = WithId(new QLabel(pcGroup), kPcDate);
  pcTime_ = WithId(new QLabel(pcGroup), kPcTime);
  synchronize_ = WithId(new QPushButton("Synchronize time", pcGroup), kSynchronize);
  auto* pcBox = new QGridLayout(pcGroup);
  pcBox->addWidget(pcDate_, 0, 0);
  pcBox->addWidget(pcTime_, 0, 1);
  pcBox->addWidget(synchronize_, 1, 0, 1, 2);

  auto* autoGroup = WithId(new QGroupBox("Open Auto Synchronize", this), kAutoGroup);
  autoSyn_ = WithId(new QCheckBox("Open Auto Synchronize", autoGroup), kAutoSyn);
  interval_ = WithId(new QSpinBox(autoGroup), kInterval);
  // The interval is in minutes and ranges from 0 to kMaxSyncMinutes.
  interval_->setRange(0, kMaxSyncMinutes);
  auto* minutes = WithId(new QLabel("minutes", autoGroup), kMinutesLabel);
  autoStart_ = WithId(new QCheckBox("Run when Windows starts", autoGroup), kAutoStart);
  auto* autoBox = new QGridLayout(autoGroup);
  autoBox->addWidget(autoSyn_, 0, 0, 1, 2);
  autoBox->addWidget(interval_, 1, 0);
  autoBox->addWidget(minutes, 1, 1);
  autoBox->addWidget(autoStart_, 2, 0, 1, 2);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(deviceGroup, 1);
  bottom->addWidget(pcGroup, 1);
  bottom->addWidget(autoGroup, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(lists, 1);
  top->addLayout(bottom);

  // The system menu's About entry: on the dialog's context menu here.
  auto* about = new QAction(QString::fromStdString(lang::GetLangString(kAboutText)), this);
  connect(about, &QAction::triggered, this,
          [this] { QMessageBox::about(this, windowTitle(), "Chrono\n" + lang::LangText(kVersionText)); });
  addAction(about);
  // With this policy, a right-click anywhere on the dialog shows its actions, which here means the
  // About entry.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // A single click only picks a device and updates its label, without a Refresh. The double-clicks
  // below change the lists, so they refresh.
  connect(deviceList_, &QTableView::clicked, this, [this](const QModelIndex& i) {
    controller_.ClickDevice(static_cast<size_t>(i.row()));
    picked_->setText(QString::fromStdString(controller_.Picked()));
  });
  connect(deviceList_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    controller_.DoubleClickDevice(static_cast<size_t>(i.row()));
    Refresh();
  });
  connect(chosenList_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    controller_.DoubleClickChosen(static_cast<size_t>(i.row()));
    Refresh();
  });
  connect(chooseAll_, &QPushButton::clicked, this, [this] {
    controller_.ChooseAll();
    Refresh();
  });
  connect(clearChosen_, &QPushButton::clicked, this, [this] {
    controller_.ClearChosen();
    Refresh();
  });
  // The button and timer2_ share this path, so an automatic synchronisation also pushes the
  // current check boxes and interval to the controller first.
  auto synchronize = [this] {
    ReadFields();
    controller_.Synchronize();
    Refresh();
  };
  connect(synchronize_, &QPushButton::clicked, this, synchronize);
  connect(getTime_, &QPushButton::clicked, this, &COV_ChronoDlg::GetTime);
  connect(autoSyn_, &QCheckBox::clicked, this, [this] {
    ReadFields();
    controller_.AutoSynChanged();
    Refresh();
  });
  // Changing auto-start calls no Refresh.
  connect(autoStart_, &QCheckBox::clicked, this, [this] {
    ReadFields();
    controller_.AutoStartChanged();
  });

  // Neither timer starts here: InitDialog starts timer1_, and only Refresh starts or stops
  // timer2_.
  timer1_ = new QTimer(this);
  connect(timer1_, &QTimer::timeout, this, &COV_ChronoDlg::ShowPcClock);
  timer2_ = new QTimer(this);
  connect(timer2_, &QTimer::timeout, this, synchronize);
}

void COV_ChronoDlg::BuildTray() {
  // The tray icon is created hidden; InitDialog decides whether to show it.
  tray_ = new QSystemTrayIcon(ChronoIcon(), this);
  tray_->setToolTip("ChronoTool");
  trayMenu_ = new QMenu(this);
  QAction* exit = trayMenu_->addAction("Exit");
  lang::SetCmdId(exit, kExitCommand);
  lang::TranslateMenu(trayMenu_, kTrayMenuId);
  connect(exit, &QAction::triggered, this, &COV_ChronoDlg::Exit);
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a double-click toggles the window; the right-click menu comes from setContextMenu.
    if (reason == QSystemTrayIcon::DoubleClick) ToggleShown();
  });
}

void COV_ChronoDlg::InitDialog() {
  const ChronoController::InitResult result = controller_.Init();
  // With no worker, the method returns before the settings, timers, tray or window are touched, so
  // nothing is shown and no timer runs. With no devices, it shows a message but carries on.
  if (result == ChronoController::InitResult::kNoWorker) return;
  if (result == ChronoController::InitResult::kNoDevices) showMessage_("Failed to Init device name!");
  const ChronoSettings& s = controller_.Settings();
  // Settings hold integers; any nonzero value checks the box.
  autoStart_->setChecked(s.autoStartBySys != 0);
  autoSyn_->setChecked(s.autoSyn != 0);
  interval_->setValue(s.synTimeEscape);
  ShowPcClock();
  timer1_->start(kTimer1Ms);
  // Runs after the settings are in the widgets; if the controller reports a period, Refresh also
  // starts timer2_.
  Refresh();
  // Without a notification area the window is the only way in: it is shown.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_->show();
    hide();
  } else {
    show();
  }
}

void COV_ChronoDlg::Refresh() {
  deviceModel_->Reset();
  chosenModel_->Reset();
  // One flag enables or disables all three buttons.
  const bool buttons = controller_.ButtonsEnabled();
  synchronize_->setEnabled(buttons);
  chooseAll_->setEnabled(buttons);
  clearChosen_->setEnabled(buttons);
  deviceList_->setEnabled(controller_.DeviceListEnabled());
  chosenList_->setEnabled(controller_.ChosenListEnabled());
  const std::optional<int> period = controller_.AutoTimerMs();
  // timer2_ restarts only when it is stopped or its period changed, so repeated Refresh calls keep
  // the countdown. A timer already running at 600000 ms with the same period is left alone.
  if (!period)
    timer2_->stop();
  else if (!timer2_->isActive() || timer2_->interval() != *period)
    timer2_->start(*period);
}

void COV_ChronoDlg::ReadFields() {
  // The spin box value goes to the controller unchanged, in minutes.
  controller_.SetFields(autoStart_->isChecked(), autoSyn_->isChecked(), interval_->value());
}

void COV_ChronoDlg::ShowPcClock() {
  const ClockText now = ChronoController::PcClock();
  pcDate_->setText(QString::fromStdString(now.date));
  pcTime_->setText(QString::fromStdString(now.time));
}

void COV_ChronoDlg::GetTime() {
  // An empty result changes nothing on screen. A failed reading with no message is also silent.
  const std::optional<ClockReading> reading = controller_.GetTime();
  if (!reading) return;
  if (reading->ok) {
    deviceDate_->setText(QString::fromStdString(reading->clock.date));
    deviceTime_->setText(QString::fromStdString(reading->clock.time));
  } else if (reading->message) {
    showMessage_(QString::fromUtf8(reading->message));
  }
}

void COV_ChronoDlg::ToggleShown() {
  // Hides a visible window; otherwise raises it through BringToFront.
  if (isVisible())
    hide();
  else
    BringToFront();
}

void COV_ChronoDlg::BringToFront() { BringWindowToFront(this, true); }

// The fields reach the controller before its Exit. Both timers stop before the window and tray
// hide. quit ends the event loop that RunChrono is running.
void COV_ChronoDlg::Exit() {
  ReadFields();
  controller_.Exit();
  timer1_->stop();
  timer2_->stop();
  Refresh();
  tray_->hide();
  hide();
  QCoreApplication::quit();
}

void COV_ChronoDlg::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the notification area's Exit ends the
  // program. Without a notification area closing is the only way out.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    event->ignore();
    hide();
  } else {
    Exit();
    event->accept();
  }
}

// Escape goes through close(), so it follows the closeEvent rule instead of QDialog's default
// rejection.
void COV_ChronoDlg::reject() { close(); }

}  // namespace vimra::chrono
