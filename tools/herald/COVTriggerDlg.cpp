/*
 * Builds the broadcast tool's dialog and connects its widgets to HeraldController, MixerControls
 * and the audio library. Two ToolListModels read the controller's device and broadcast rows
 * directly, and most user actions go to the controller and are followed by refreshing the models
 * and the selected-device labels. Messages posted from other threads for audio status, door polls
 * and mixer changes arrive through the WindowBinding and are handled on the user-interface thread.
 * InitDialog must run after construction, because the database, the audio callback, the
 * controller's lists, the one-second timer and the mixer are only set up there. CloseDialog tears
 * these down once, whether it is reached through reject or through the destructor.
 */
#include "COVTriggerDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "Database.h"
#include "HeraldFiles.h"
#include "HeraldPictures.h"
#include "HeraldStrings.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "ToolListModel.h"
#include "VideoWidget.h"

namespace vimra::herald {

namespace {

constexpr int kDbAttempts = 12;
constexpr char kResourceTitle[] = "Audio Broadcast";

// Tags a widget with its language-file control id, so TranslateDialog can find it, and returns the
// widget so creating and tagging fit in one expression.
template <typename W>
W* WithId(W* widget, int id) {
  lang::SetCtrlId(widget, id);
  return widget;
}

QString Text(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }

// One of the two lists over the controller's rows: the device's name with
// the row's picture, a device with an alarm mark on red in the device list,
// and the list's title with its row count in the header.
tools::ToolListModel* ListModel(const HeraldController& controller, bool broadcast, QObject* parent) {
  // The controller is captured by reference and asked again on each call, so the model always
  // reads the controller's current vector, not a snapshot.
  auto rows = [&controller, broadcast]() -> const std::vector<ListRow>& {
    return broadcast ? controller.BroadcastRows() : controller.DeviceRows();
  };
  tools::ToolListModel::Source source;
  source.rows = [rows] { return rows().size(); };
  source.text = [rows](size_t row, int) { return QString::fromStdString(rows()[row].device->name); };
  source.picture = [rows](size_t row) { return QVariant(HeraldPicture(rows()[row].image)); };
  // Only the device list gets a marked callback; the broadcast list leaves it empty, so none of
  // its rows is drawn on red.
  if (!broadcast) source.marked = [rows](size_t row) { return rows()[row].device->alarmMarks != 0; };
  // The column argument is ignored because each list has a single column, whose title is the
  // list's title with its row count.
  source.title = [&controller, broadcast](int) {
    return QString::fromStdString(broadcast ? controller.BroadcastTitle() : controller.DeviceTitle());
  };
  return new tools::ToolListModel(std::move(source), parent);
}

QTableView* MakeList(tools::ToolListModel* model, int width, QWidget* parent) {
  // 25-pixel pictures, which makes rows 27 pixels high.
  QTableView* view = tools::MakeListView(model, 25, parent);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setColumnWidth(0, width);
  // The extra 4 pixels leave room for the view's frame around a column of `width`.
  view->setMinimumWidth(width + 4);
  view->setMinimumHeight(240);
  return view;
}

QLabel* ColouredLabel(const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// A press beside the rows of a list: no row is clicked.
class EmptyClickFilter : public QObject {
 public:
  EmptyClickFilter(QTableView* view, std::function<void()> onEmpty)
      : QObject(view), view_(view), onEmpty_(std::move(onEmpty)) {}

 protected:
  // Installed on the viewport, where the table's mouse events arrive. Returning false lets the
  // view still handle the release as usual; a release at a point with no valid index also calls
  // onEmpty_.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        !view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
      onEmpty_();
    return false;
  }

 private:
  QTableView* view_;
  std::function<void()> onEmpty_;
};

}  // namespace

// controller_ is built from *audio_, which relies on audio_ being declared before controller_ so
// that it already holds the object. By default, messages are warning boxes titled with the window
// title, and questions count as true only when OK is pressed.
COVTriggerDlg::COVTriggerDlg(std::unique_ptr<BroadcastAudio> audio, MixerOpener openMixer, QWidget* parent)
    : QDialog(parent),
      binding_(new WindowBinding(this)),
      audio_(std::move(audio)),
      controller_(*audio_),
      openMixer_(std::move(openMixer)),
      showMessage_([this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); }),
      ask_([this](const QString& text) {
        return QMessageBox::question(this, Text(kTextTip), text, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
      }) {
  setWindowTitle(kResourceTitle);
  setWindowIcon(HeraldIcon());
  BuildControls();
  // The code arrives in wParam and the stream in lParam, as the callback in InitDialog posts them.
  // Only the broadcast list is refreshed.
  binding_->OnMessage(WM_AUDIO_STATUS, [this](uintptr_t code, intptr_t stream) {
    controller_.AudioStatus(static_cast<int>(code), static_cast<OVAudioHandle>(stream));
    broadcastModel_->Refresh();
  });
  // A door poll can change the device rows and the selected device's labels, so both are redrawn.
  binding_->OnMessage(WM_DOOR_POLL, [this](uintptr_t, intptr_t) {
    controller_.DoorPoll();
    deviceModel_->Refresh();
    RefreshDisplay();
  });
  // A selector change affects which source is checked; any other change is treated as a volume
  // change, so only the sliders are reread.
  binding_->OnMessage(MM_MIXM_CONTROL_CHANGE, [this](uintptr_t change, intptr_t) {
    if (static_cast<MixerChange>(change) == MixerChange::kSelector)
      RefreshMixerChecks();
    else
      RefreshMixerSliders();
  });
}

// Safe to reach after reject, because closed_ turns the second CloseDialog call into a no-op.
COVTriggerDlg::~COVTriggerDlg() { CloseDialog(); }

void COVTriggerDlg::BuildControls() {
  deviceModel_ = ListModel(controller_, false, this);
  broadcastModel_ = ListModel(controller_, true, this);
  deviceList_ = WithId(MakeList(deviceModel_, 220, this), kDeviceList);
  broadcastList_ = WithId(MakeList(broadcastModel_, 160, this), kBroadcastList);
  auto* addAll = WithId(new QPushButton("==>>", this), kAddAll);
  auto* removeAll = WithId(new QPushButton("<<==", this), kRemoveAll);
  // The button's own text is the one it shows again after a stop.
  startStop_ = WithId(new QPushButton(Text(kTextStartBroadcast), this), kStartStop);
  auto* stopButton = WithId(new QPushButton(Text(kTextStopBroadcast), this), kStopButton);
  auto* addDevice = WithId(new QPushButton("Add device", this), kAddDevice);
  // These two do nothing: they are there, as the dialog has always had them.
  stopButton->hide();
  addDevice->hide();

  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(addAll);
  middle->addWidget(removeAll);
  middle->addSpacing(24);
  middle->addWidget(startStop_);
  middle->addWidget(stopButton);
  middle->addWidget(addDevice);
  middle->addStretch();
  auto* lists = new QHBoxLayout;
  lists->addWidget(deviceList_, 1);
  lists->addLayout(middle);
  lists->addWidget(broadcastList_, 1);

  // The selected device: its name, door state and alarm marks, and the
  // door, siren and power buttons.
  auto* deviceBox = new QGroupBox(this);
  selectedName_ = WithId(ColouredLabel(Qt::blue, deviceBox), kSelectedName);
  door_ = WithId(ColouredLabel(Qt::red, deviceBox), kDoorText);
  infrared_ = WithId(ColouredLabel(Qt::red, deviceBox), kInfraredText);
  emergency_ = WithId(ColouredLabel(Qt::red, deviceBox), kEmergencyText);
  // Seven command buttons; each one's id is forwarded to RunCommand, so the controller decides
  // what the press does.
  const std::pair<int, const char*> buttons[] = {
      {kGetDoorState, "Get door state"}, {kUnlock, "Unlock"},    {kLock, "Lock"},          {kSirenOn, "Siren on"},
      {kSirenOff, "Siren off"},          {kPowerOn, "Power on"}, {kPowerOff, "Power off"},
  };
  auto* grid = new QGridLayout(deviceBox);
  grid->addWidget(selectedName_, 0, 0, 1, 3);
  grid->addWidget(door_, 1, 0, 1, 3);
  grid->addWidget(infrared_, 2, 0, 1, 3);
  grid->addWidget(emergency_, 3, 0, 1, 3);
  // Grid cells for the buttons, in the same order and with the same count: the three door buttons
  // on row 4, the siren buttons on row 5 and the power buttons on row 6.
  const int places[][2] = {{4, 0}, {4, 1}, {4, 2}, {5, 0}, {5, 1}, {6, 0}, {6, 1}};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    auto* button = WithId(new QPushButton(buttons[i].second, deviceBox), buttons[i].first);
    grid->addWidget(button, places[i][0], places[i][1]);
    const int id = buttons[i].first;
    connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
    // Collected so RefreshDisplay can enable or disable all of them together.
    commands_.push_back(button);
  }

  // The recording source and its volume.
  auto* mixerBox = new QGroupBox(this);
  micCheck_ = WithId(new QCheckBox("Microphone", mixerBox), kMicCheck);
  micSlider_ = WithId(new QSlider(Qt::Horizontal, mixerBox), kMicSlider);
  mixCheck_ = WithId(new QCheckBox("Stereo mix", mixerBox), kMixCheck);
  mixSlider_ = WithId(new QSlider(Qt::Horizontal, mixerBox), kMixSlider);
  auto* mixerGrid = new QGridLayout(mixerBox);
  mixerGrid->addWidget(micCheck_, 0, 0);
  mixerGrid->addWidget(micSlider_, 0, 1);
  mixerGrid->addWidget(mixCheck_, 1, 0);
  mixerGrid->addWidget(mixSlider_, 1, 1);
  for (QSlider* slider : {micSlider_, mixSlider_}) {
    // Volume positions run from 0 to 100.
    slider->setRange(0, 100);
    slider->setMinimumWidth(140);
  }
  topMost_ = WithId(new QCheckBox("Top most", this), kTopMost);
  status_ = WithId(ColouredLabel(Qt::blue, this), kStatusLine);
  status_->setText("...");

  auto* right = new QVBoxLayout;
  right->addWidget(mixerBox);
  right->addWidget(topMost_);
  right->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(deviceBox, 3);
  bottom->addLayout(right, 2);
  auto* top = new QVBoxLayout(this);
  top->addLayout(lists, 1);
  top->addLayout(bottom);
  top->addWidget(status_);

  // Enter and Esc do nothing: no button is the default one.
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  // A click on a row makes that device the controller's selection, and the labels are redrawn from
  // it.
  connect(deviceList_, &QTableView::clicked, this, [this](const QModelIndex& i) {
    controller_.ClickDevice(static_cast<size_t>(i.row()));
    RefreshDisplay();
  });
  // The filter is parented to the view, so it is deleted with the view. An empty-area release
  // clears the selection.
  deviceList_->viewport()->installEventFilter(new EmptyClickFilter(deviceList_, [this] {
    controller_.ClickDevice(std::nullopt);
    RefreshDisplay();
  }));
  // The lists are refreshed only when the controller reports that the device was actually added.
  connect(deviceList_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (controller_.AddToBroadcast(static_cast<size_t>(i.row()))) Refresh();
  });
  connect(broadcastList_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (controller_.RemoveFromBroadcast(static_cast<size_t>(i.row()))) Refresh();
  });
  connect(addAll, &QPushButton::clicked, this, [this] {
    // Nothing changes unless the controller says the step needs asking and the user answers OK.
    if (!controller_.AddAllNeedsAsking() || !ask_(Text(kTextAskAddAll))) return;
    controller_.AddAll();
    Refresh();
  });
  connect(removeAll, &QPushButton::clicked, this, [this] {
    if (!controller_.RemoveAllNeedsAsking() || !ask_(Text(kTextAskRemoveAll))) return;
    // Painting of the broadcast list is paused through RemoveAll and Refresh, so the list is
    // repainted once afterwards instead of row by row.
    broadcastList_->setUpdatesEnabled(false);
    controller_.RemoveAll();
    Refresh();
    broadcastList_->setUpdatesEnabled(true);
  });
  connect(startStop_, &QPushButton::clicked, this, &COVTriggerDlg::StartStop);
  connect(topMost_, &QCheckBox::toggled, this, &COVTriggerDlg::SetTopMost);
  const std::pair<QCheckBox*, RecordSource> checks[] = {{micCheck_, RecordSource::kMicrophone},
                                                        {mixCheck_, RecordSource::kStereoMix}};
  for (const auto& [box, boxSource] : checks) {
    // Each lambda keeps its own source through the init-capture. Afterwards both boxes are redrawn
    // from the mixer, so they show its state rather than only the click.
    connect(box, &QCheckBox::clicked, this, [this, source = boxSource](bool checked) {
      if (mixer_) mixer_->CheckClicked(source, checked);
      RefreshMixerChecks();
    });
  }
  const std::pair<QSlider*, RecordSource> sliders[] = {{micSlider_, RecordSource::kMicrophone},
                                                       {mixSlider_, RecordSource::kStereoMix}};
  for (const auto& [slider, sliderSource] : sliders) {
    // Programmatic setValue calls in RefreshMixerSliders are made under a QSignalBlocker, so only
    // user moves reach SliderMoved.
    connect(slider, &QSlider::valueChanged, this, [this, source = sliderSource](int position) {
      if (mixer_) mixer_->SliderMoved(source, position);
    });
  }

  // Started in InitDialog, this timer redraws both lists every kTimer1000Ms. That is how alarm
  // marks from CopyData, which refreshes nothing itself, reach the screen.
  timer1000_ = new QTimer(this);
  connect(timer1000_, &QTimer::timeout, this, [this] {
    deviceModel_->Refresh();
    broadcastModel_->Refresh();
  });
  timer2000_ = new QTimer(this);
  // Single shot: the status line is cleared kTimer2000Ms (3000 ms) after the most recent
  // ShowStatus, and each new status restarts the countdown.
  timer2000_->setSingleShot(true);
  connect(timer2000_, &QTimer::timeout, this, [this] { status_->clear(); });

  // Runs after every control has its id, so all of them can be translated.
  lang::TranslateDialog(this, kDialogId);
  // mixer_ is not set until SetUpMixer, so the mixer controls first show a default SourceControls.
  RefreshDisplay();
  RefreshMixerChecks();
  RefreshMixerSliders();
}

bool COVTriggerDlg::InitDialog() {
  // Without the database the dialog stays empty and inert.
  if (!db::OpenSystemDbForTool(kDbAttempts, "connect database failed",
                               [this](const std::string& text) { showMessage_(QString::fromStdString(text)); }))
    return false;
  // A title from the ini file replaces kResourceTitle when one is present.
  if (const std::optional<std::string> title = TitleFromIni(ConfigIniPath()))
    setWindowTitle(QString::fromStdString(*title));

  // The library is started before its callback is registered.
  OVAudio_Startup();
  const WindowHandle window = binding_->Handle();
  // Runs on the audio library's threads: only posts, so that stopping a
  // stream never waits for this dialog.
  OVAudio_RegistMsgCallback([window](OVAudioHandle stream, int code, intptr_t, intptr_t) {
    PostWindowMessage(window, WM_AUDIO_STATUS, static_cast<uintptr_t>(code), static_cast<intptr_t>(stream));
  });

  std::string error;
  // A failed Fill only shows its error text; the dialog still goes on to refresh, start the timer
  // and open the mixer, and InitDialog returns true.
  if (!controller_.Fill(&error)) showMessage_(QString::fromStdString(error));
  Refresh();
  timer1000_->start(kTimer1000Ms);
  topMost_->setChecked(false);
  SetUpMixer();
  return true;
}

void COVTriggerDlg::SetUpMixer() {
  const WindowHandle window = binding_->Handle();
  // The mixer's notifications are turned into posted messages, so MixerControls is only used from
  // this thread.
  mixer_ = std::make_unique<MixerControls>(openMixer_([window](MixerChange change) {
    PostWindowMessage(window, MM_MIXM_CONTROL_CHANGE, static_cast<uintptr_t>(change), 0);
  }));
  RefreshMixerChecks();
  RefreshMixerSliders();
}

void COVTriggerDlg::Refresh() {
  deviceModel_->Refresh();
  broadcastModel_->Refresh();
  RefreshDisplay();
}

void COVTriggerDlg::RefreshDisplay() {
  const SelectedDisplay& d = controller_.Display();
  selectedName_->setText(QString::fromStdString(d.name));
  door_->setText(QString::fromStdString(d.door));
  infrared_->setText(QString::fromStdString(d.infrared));
  emergency_->setText(QString::fromStdString(d.emergency));
  for (QPushButton* b : commands_) b->setEnabled(d.commandsEnabled);
}

void COVTriggerDlg::RefreshMixerChecks() {
  const std::pair<QCheckBox*, RecordSource> checks[] = {{micCheck_, RecordSource::kMicrophone},
                                                        {mixCheck_, RecordSource::kStereoMix}};
  for (const auto& [box, source] : checks) {
    // Without a mixer, for example before SetUpMixer or after CloseDialog, each control takes a
    // default SourceControls.
    const SourceControls c = mixer_ ? mixer_->Of(source) : SourceControls{};
    box->setEnabled(c.checkEnabled);
    box->setChecked(c.checked);
  }
}

void COVTriggerDlg::RefreshMixerSliders() {
  const std::pair<QSlider*, RecordSource> sliders[] = {{micSlider_, RecordSource::kMicrophone},
                                                       {mixSlider_, RecordSource::kStereoMix}};
  for (const auto& [slider, source] : sliders) {
    const SourceControls c = mixer_ ? mixer_->Of(source) : SourceControls{};
    // Keeps setValue from emitting valueChanged, which would send the position straight back to
    // the mixer as a user move.
    const QSignalBlocker quiet(slider);
    slider->setEnabled(c.sliderEnabled);
    slider->setValue(c.position);
  }
}

void COVTriggerDlg::StartStop() {
  // An empty broadcast list shows a message and returns without a refresh. Otherwise the button's
  // text is switched to the opposite action.
  switch (controller_.StartOrStop()) {
    case HeraldController::StartStop::kListEmpty: showMessage_(Text(kTextAddADevice)); return;
    case HeraldController::StartStop::kStarted: startStop_->setText(Text(kTextStopBroadcast)); break;
    case HeraldController::StartStop::kStopped: startStop_->setText(Text(kTextStartBroadcast)); break;
  }
  broadcastModel_->Refresh();
}

void COVTriggerDlg::RunCommand(int button) {
  // The controller decides what a press produces: nothing, a timed status line, a message box or
  // new door text.
  const CommandOutcome outcome = controller_.Command(button);
  switch (outcome.kind) {
    case CommandOutcome::Kind::kNothing: break;
    case CommandOutcome::Kind::kStatus: ShowStatus(Text(outcome.textId)); break;
    case CommandOutcome::Kind::kMessage: showMessage_(Text(outcome.textId)); break;
    case CommandOutcome::Kind::kDoorText: door_->setText(Text(outcome.textId)); break;
  }
}

void COVTriggerDlg::ShowStatus(const QString& text) {
  status_->setText(text);
  timer2000_->start(kTimer2000Ms);
}

void COVTriggerDlg::SetTopMost(bool on) {
  // Read before the flag changes, because changing the flag hides the window.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Changing the flag hides the window; it comes back where it was.
  if (shown) show();
}

// No refresh here; the one-second timer shows the new marks.
void COVTriggerDlg::CopyData(uint64_t marks, const std::string& key) { controller_.AlarmMarks(marks, key); }

void COVTriggerDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Accepted so that QDialog's default handling does not close or accept the dialog on these
    // keys.
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void COVTriggerDlg::reject() {
  // The teardown happens before QDialog::reject closes the dialog.
  CloseDialog();
  QDialog::reject();
}

void COVTriggerDlg::CloseDialog() {
  if (closed_) return;
  closed_ = true;
  // The timers stop first so no tick refreshes the models while the controller is being torn down.
  timer1000_->stop();
  timer2000_->stop();
  controller_.DoorPollEvent().Set();
  // The audio callback is cleared before Destroy, so no status messages are posted for the streams
  // being stopped.
  OVAudio_RegistMsgCallback(nullptr);
  controller_.Destroy();
  mixer_.reset();
  // A last redraw shows the lists and labels as the controller leaves them after Destroy.
  Refresh();
}

}  // namespace vimra::herald
