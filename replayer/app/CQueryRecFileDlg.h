// The query page (dialog 131): by device name or address, channel, file
// type, start and end, and either a range of record drives (a local search)
// or a record file server (a remote query). Its search button starts one and
// becomes a stop button while it runs. Record server settings handed over
// by an outside controller (RecServerInfo) fill its lists and fields.
// The rules of the form are QueryForm's.
// User-interface thread only.
#pragma once

#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

#include "PlayerInputs.h"
#include "PlayerPage.h"
#include "QueryForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace vimra::replayer {

class COVPlayerView;

class CQueryRecFileDlg : public PlayerPage {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 131;

  CQueryRecFileDlg(COVPlayerView* view, const std::string& commandLine, QWidget* parent = nullptr);

  // A RecServerInfo block from the frame.
  void ApplyServerInfo(const RecServerInfo& info);
  // The search button (1005).
  void OnSearch();
  // The open button (1000).
  void OnOpen();
  // The query end (1328): the button says search again.
  void SetIdle();
  bool Running() const { return running_; }
  void Retranslate();

  // The form as the controls hold it.
  QueryForm Form() const;
  std::optional<RecServerInfo> CurrentServer() const { return current_; }
  const std::vector<RecServerInfo>& KnownServers() const { return known_; }

  // Tests answer the file dialog.
  std::function<QString()> openFileHook;

  QComboBox* modeList = nullptr;
  QLabel* modeLabel = nullptr;
  QComboBox* nameList = nullptr;
  QComboBox* addressList = nullptr;
  QCheckBox* exact = nullptr;
  QComboBox* channelList = nullptr;
  QComboBox* typeList = nullptr;
  QDateEdit* startDate = nullptr;
  QTimeEdit* startTime = nullptr;
  QDateEdit* endDate = nullptr;
  QTimeEdit* endTime = nullptr;
  QCheckBox* remote = nullptr;
  QComboBox* startDrive = nullptr;
  QComboBox* endDrive = nullptr;
  QLineEdit* serverAddress = nullptr;
  QLineEdit* serverPort = nullptr;
  QCheckBox* mapped = nullptr;
  QPushButton* search = nullptr;
  QPushButton* open = nullptr;

 private:
  void BuildControls();
  void FillFixedLists();
  void FillDeviceLists();
  void ShowRemoteControls(bool remote);
  void ModeChanged(int mode);
  void DeviceChosen(QComboBox* list, bool byName);
  void UseServer(const RecServerInfo& info);
  void RefillChannels(uint32_t count);
  void MappedClicked();
  QWidget* Control(int id) const;

  COVPlayerView* const view_;
  QWidget* content_ = nullptr;
  bool running_ = false;
  std::vector<char> driveLetters_;
  std::vector<RecServerInfo> known_;
  std::optional<RecServerInfo> current_;
  std::vector<QWidget*> localControls_;
  std::vector<QWidget*> remoteControls_;
};

}  // namespace vimra::replayer
