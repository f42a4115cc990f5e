// The six pop-up video players: small windows that each show one device's
// live video with a library client of their own, opened by a pop-up alarm
// (and by a double click on a map icon). PopupSet holds the rules without
// windows: which pop-up a device gets, what its client asks the library
// for, close, titles. CPopPlayer is the window (dialog 196, video area
// 1094).
//
// Threads: user-interface thread only. Starting and stopping a client may
// block while the library starts or joins its threads.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Vidlink.h"
#include "Window.h"

namespace vimra {

class CIDevice;
class VideoWidget;

inline constexpr int kPopupCount = 6;

// What a pop-up asks the library for: a direct start (OVNET_ClientStart)
// or a start through the relay server (OVNET_ClientStart_Trans). A text
// over its field's room is sent empty, never cut.
struct PopupStart {
  bool relay = false;
  OVNET_ClientInfo info{};
  std::string deviceHost;  // relay only
  int32_t devicePort = 0;
  int32_t deviceChannel = 0;
  std::string deviceUser;
  std::string devicePassword;
};
PopupStart BuildPopupStart(const CIDevice& device, OVNET_HWND videoWnd);
// Starts it through the library call table (VidlinkCalls.h); null on failure.
OVNET_HANDLE StartPopupClient(const PopupStart& start);

// What the rules need of a pop-up's window.
class IPopupWindow {
 public:
  virtual ~IPopupWindow() = default;
  virtual bool IsShown() const = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void ShowAndActivate() = 0;
  virtual void HideWindow() = 0;
  virtual OVNET_HWND VideoWnd() const = 0;
};

class PopupSet {
 public:
  using DeviceLookup = std::function<CIDevice*(uint32_t id)>;
  explicit PopupSet(DeviceLookup lookup) : lookup_(std::move(lookup)) {}
  ~PopupSet();  // every client stopped

  void SetWindow(int index, IPopupWindow* window) { popups_[index].window = window; }

  // The pop-up for the device: the one showing it already (untouched),
  // else the first hidden one, else pop-up 0, whose old client is stopped.
  // Its caption becomes the device's name, it is shown when `show`, and
  // the device's video starts in it. Returns its index.
  int OnAlarmPopup(uint32_t deviceId, bool show);
  // The close box, Enter, and the close of a deleted device's pop-up:
  // hidden, free, client stopped.
  void OnClose(int index);
  // The window goes away: client stopped.
  void OnDestroy(int index);
  void SetPopupTitle(uint32_t deviceId, const std::string& text);
  // The device's address or account changed: the pop-ups that show it
  // start their clients again with what it has now.
  void RenewDevice(uint32_t deviceId);
  // Pop-ups that show the device.
  std::vector<int> PopupsOfDevice(uint32_t deviceId) const;

  uint32_t DeviceOf(int index) const { return popups_[index].deviceId; }
  OVNET_HANDLE ClientOf(int index) const { return popups_[index].client; }
  bool IsOpen(int index) const { return popups_[index].open != 0; }

 private:
  struct Popup {
    IPopupWindow* window = nullptr;
    OVNET_HANDLE client = nullptr;
    int32_t open = 0;
    uint32_t deviceId = 0;
  };
  void StopClient(Popup& p);
  void StartPopupView(Popup& p, uint32_t deviceId);

  DeviceLookup lookup_;
  std::array<Popup, kPopupCount> popups_{};
};

// A pop-up window: caption, video area; Enter closes it, Esc does nothing.
class CPopPlayer : public QDialog, public IPopupWindow {
 public:
  CPopPlayer(PopupSet& set, int index, QWidget* owner);

  bool IsShown() const override { return isVisible(); }
  void SetCaption(const std::string& text) override { setWindowTitle(QString::fromStdString(text)); }
  void ShowAndActivate() override;
  void HideWindow() override { hide(); }
  OVNET_HWND VideoWnd() const override;
  VideoWidget* VideoArea() const { return video_; }

  void accept() override;    // OK (Enter): as the close box
  void reject() override {}  // Esc: nothing

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PopupSet& set_;
  const int index_;
  VideoWidget* video_;
};

}  // namespace vimra
