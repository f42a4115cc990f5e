// The broadcast tool's dialog (dialog 102, window class OV_TRIGGERAPP): the
// device list and the broadcast list, start and stop of the broadcast, the
// selected device with its alarm marks and door state, the door, siren and
// power buttons, the status line, "top most", and the recording source and
// volume. The rules are in HeraldController and MixerControls; this widget
// shows them and forwards the user's actions and its window messages:
//   WM_AUDIO_STATUS (3044)          posted by the audio library's callback
//   WM_DOOR_POLL (3034)             from an outside door poller
//   MM_MIXM_CONTROL_CHANGE (0x3D1)  posted by the mixer's notification
//   WM_COPYDATA                     alarm marks, through the window registry
//                                   (HeraldApp) as CopyData
//
// Threads: the user-interface thread.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "HeraldController.h"
#include "Mixer.h"
#include "MixerControls.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;

namespace vimra {
class WindowBinding;
}

namespace vimra::tools {
class ToolListModel;
}

namespace vimra::herald {

inline constexpr uint32_t WM_DOOR_POLL = 3034;
inline constexpr uint32_t WM_AUDIO_STATUS = 3044;
inline constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

class COVTriggerDlg : public QDialog {
  Q_OBJECT
 public:
  // Control ids, as the language file names them.
  enum Ctrl {
    kDoorText = 1001,
    kInfraredText = 1005,
    kEmergencyText = 1010,
    kAddAll = 1012,
    kRemoveAll = 1013,
    kStartStop = 1014,
    kStopButton = 1015,
    kDeviceList = 1016,
    kBroadcastList = 1017,
    kStatusLine = 1019,
    kTopMost = 1020,
    kSelectedName = 1021,
    kAddDevice = 1022,
    kMicCheck = 1026,
    kMicSlider = 1027,
    kMixCheck = 1028,
    kMixSlider = 1029,
  };
  static constexpr int kDialogId = 102;
  static constexpr int kTimer1000Ms = 1000;
  static constexpr int kTimer2000Ms = 3000;

  using MixerOpener = std::function<std::unique_ptr<RecordMixer>(MixerNotify)>;

  // The audio and the mixer are the system's unless a test gives its own.
  explicit COVTriggerDlg(std::unique_ptr<BroadcastAudio> audio = MakeOVAudioBroadcast(),
                         MixerOpener openMixer = OpenRecordMixer, QWidget* parent = nullptr);
  ~COVTriggerDlg() override;

  // The dialog's set-up: the database (12 attempts), the title, the audio
  // library, the lists, the timer, the mixer. False when the database could
  // not be opened: the dialog then stays empty and inert.
  bool InitDialog();

  // WM_COPYDATA: alarm marks for the device with the key.
  void CopyData(uint64_t marks, const std::string& key);

  // Where messages and questions go (message boxes unless replaced, e.g.
  // by tests); a question answers true for OK.
  void SetMessageHandler(std::function<void(const QString&)> handler) { showMessage_ = std::move(handler); }
  void SetQuestionHandler(std::function<bool(const QString&)> handler) { ask_ = std::move(handler); }

  HeraldController& Controller() { return controller_; }
  WindowBinding& Binding() { return *binding_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void Refresh();
  void RefreshDisplay();
  void RefreshMixerChecks();
  void RefreshMixerSliders();
  void SetUpMixer();
  void StartStop();
  void RunCommand(int button);
  void ShowStatus(const QString& text);
  void SetTopMost(bool on);
  // WM_CLOSE and WM_DESTROY.
  void CloseDialog();

  WindowBinding* binding_;  // a child of the dialog
  std::unique_ptr<BroadcastAudio> audio_;
  HeraldController controller_;
  MixerOpener openMixer_;
  std::unique_ptr<MixerControls> mixer_;
  std::function<void(const QString&)> showMessage_;
  std::function<bool(const QString&)> ask_;
  bool closed_ = false;

  QTableView* deviceList_ = nullptr;
  QTableView* broadcastList_ = nullptr;
  tools::ToolListModel* deviceModel_ = nullptr;
  tools::ToolListModel* broadcastModel_ = nullptr;
  QPushButton* startStop_ = nullptr;
  QLabel* selectedName_ = nullptr;
  QLabel* door_ = nullptr;
  QLabel* infrared_ = nullptr;
  QLabel* emergency_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<QPushButton*> commands_;
  QCheckBox* topMost_ = nullptr;
  QCheckBox* micCheck_ = nullptr;
  QSlider* micSlider_ = nullptr;
  QCheckBox* mixCheck_ = nullptr;
  QSlider* mixSlider_ = nullptr;
  QTimer* timer1000_ = nullptr;
  QTimer* timer2000_ = nullptr;
};

}  // namespace vimra::herald
