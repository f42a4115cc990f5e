// User-interface thread only.
#include "PopupPlayers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cstring>

#include "CIDevice.h"
#include "LangTranslate.h"
#include "VideoWidget.h"
#include "VidlinkCalls.h"

namespace vimra {

namespace {

// The text when it fits the field with its terminator, else empty.
std::string Bounded(const std::string& text, size_t field) { return text.size() < field ? text : std::string(); }

// N is the array's size, and Bounded keeps only text shorter than N, so the copy with its
// terminator always fits; text that is too long leaves the field empty.
template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
  const std::string fits = Bounded(text, N);
  std::memcpy(field, fits.c_str(), fits.size() + 1);
}

// The port is printed as unsigned; example: host cam with port 554 gives cam:554.
std::string HostAndPort(const std::string& host, int32_t port) {
  return host + ":" + std::to_string(static_cast<uint32_t>(port));
}

// Room of the texts, terminator included.
constexpr size_t kUserRoom = 33;
// Callers bound each text to these rooms before Fill bounds it again to the array's size.
constexpr size_t kPasswordRoom = 63;
constexpr size_t kHostRoom = 127;
constexpr size_t kDeviceHostRoom = 255;
constexpr size_t kDeviceAccountRoom = 63;

}  // namespace

PopupStart BuildPopupStart(const CIDevice& d, OVNET_HWND videoWnd) {
  PopupStart s;
  // Zeroes every field first, so the fields not set below are 0 and each text field is empty.
  std::memset(&s.info, 0, sizeof s.info);
  s.info.view = 1;
  s.info.videoWnd = videoWnd;
  s.info.userValue = 0;  // no status messages: the pop-up shows none
  // Transport type 0 connects to the device itself; any other value goes through the relay server.
  if (d.GetTransType() == 0) {
    s.info.transport = static_cast<int16_t>(d.GetProtocol());
    // Example: channel 2 with stream mode 1 gives 6.
    s.info.channel = d.GetChannelNum() + 4 * d.GetPlayStreamMode();
    Fill(s.info.user, Bounded(d.GetUser(), kUserRoom));
    Fill(s.info.password, Bounded(d.GetPassword(), kPasswordRoom));
    Fill(s.info.host, Bounded(HostAndPort(d.GetHost(), d.GetRtspPort()), kHostRoom));
  } else {
    s.relay = true;
    s.info.transport = OVNET_TRANSPORT_RTSP_TCP;
    s.info.channel = d.GetRelayChannel();
    Fill(s.info.host, Bounded(HostAndPort(d.GetTransSvrHost(), d.GetTransSvrPort()), kHostRoom));
    // The device's own address and account travel beside the relay's info, each left empty when
    // too long for its room.
    s.deviceHost = Bounded(d.GetHost(), kDeviceHostRoom);
    s.devicePort = d.GetRtspPort();
    s.deviceChannel = d.GetChannelNum() + 4;  // the relay always carries the second stream
    s.deviceUser = Bounded(d.GetUser(), kDeviceAccountRoom);
    s.devicePassword = Bounded(d.GetPassword(), kDeviceAccountRoom);
  }
  return s;
}

OVNET_HANDLE StartPopupClient(const PopupStart& s) {
  // Only the relay start takes the device's host, port, channel and account as separate arguments.
  if (!s.relay) return Vidlink().ClientStart(&s.info);
  return Vidlink().ClientStart_Trans(&s.info, s.deviceHost.c_str(), s.devicePort, s.deviceChannel, s.deviceUser.c_str(),
                                     s.devicePassword.c_str(), 1);
}

// ---- the rules ---------------------------------------------------------------------

PopupSet::~PopupSet() {
  // Every client still running is stopped along with the set.
  for (Popup& p : popups_) StopClient(p);
}

void PopupSet::StopClient(Popup& p) {
  if (p.client) Vidlink().ClientStop(p.client);
  // Nulled so that a second stop of the same pop-up does nothing.
  p.client = nullptr;
}

int PopupSet::OnAlarmPopup(uint32_t deviceId, bool show) {
  // A pop-up already showing the device is returned as it is, neither shown again nor restarted;
  // device 0 never matches.
  for (int i = 0; i < kPopupCount; ++i)
    if (popups_[i].deviceId == deviceId && deviceId != 0) return i;
  int chosen = 0;
  // Otherwise the first pop-up with a hidden window is taken; when every window is shown or
  // missing, pop-up 0 is replaced.
  for (int i = 0; i < kPopupCount; ++i) {
    if (popups_[i].window && !popups_[i].window->IsShown()) {
      chosen = i;
      break;
    }
  }
  Popup& p = popups_[chosen];
  CIDevice* device = lookup_(deviceId);
  if (p.window) {
    // An unknown device gives an empty caption.
    p.window->SetCaption(device ? device->GetName() : std::string());
    if (show) p.window->ShowAndActivate();
  }
  p.open = 1;
  // The old client is stopped before the new one starts.
  StopClient(p);
  StartPopupView(p, deviceId);
  return chosen;
}

void PopupSet::StartPopupView(Popup& p, uint32_t deviceId) {
  // Cleared first, so an unknown device leaves the pop-up matching no device.
  p.deviceId = 0;
  CIDevice* device = lookup_(deviceId);
  if (!device) return;
  // Without a window the client gets a null video window.
  p.client = StartPopupClient(BuildPopupStart(*device, p.window ? p.window->VideoWnd() : nullptr));
  // Kept also when the start failed: the pop-up shows the device, without video.
  p.deviceId = deviceId;
}

void PopupSet::OnClose(int index) {
  Popup& p = popups_[index];
  if (p.window) p.window->HideWindow();
  p.open = 0;
  // Cleared so that this device no longer counts as shown, and a later alarm for it picks a pop-up
  // anew.
  p.deviceId = 0;
  StopClient(p);
}

// The window is going, so it is not hidden, and open keeps its value.
void PopupSet::OnDestroy(int index) {
  Popup& p = popups_[index];
  StopClient(p);
  p.deviceId = 0;
}

void PopupSet::SetPopupTitle(uint32_t deviceId, const std::string& text) {
  for (int i : PopupsOfDevice(deviceId))
    if (popups_[i].window) popups_[i].window->SetCaption(text);
}

void PopupSet::RenewDevice(uint32_t deviceId) {
  // Each pop-up of the device is restarted, and BuildPopupStart reads the device's settings anew.
  for (int i : PopupsOfDevice(deviceId)) {
    StopClient(popups_[i]);
    StartPopupView(popups_[i], deviceId);
  }
}

std::vector<int> PopupSet::PopupsOfDevice(uint32_t deviceId) const {
  std::vector<int> out;
  for (int i = 0; i < kPopupCount; ++i)
    if (deviceId != 0 && popups_[i].deviceId == deviceId) out.push_back(i);
  return out;
}

// ---- the window --------------------------------------------------------------------

CPopPlayer::CPopPlayer(PopupSet& set, int index, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      set_(set),
      index_(index) {
  setObjectName("CPopPlayer");
  setWindowTitle(QStringLiteral("Video"));
  setModal(false);
  // 212 x 150 dialog units.
  setFixedSize(318, 244);
  // With no margins, the video widget fills the fixed size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  video_ = new VideoWidget(this);
  lang::SetCtrlId(video_, 1094);
  layout->addWidget(video_);
  lang::TranslateDialog(this, 196);
  // Registers this window with the set under index_, which OnAlarmPopup and the other rules then
  // use.
  set_.SetWindow(index_, this);
}

void CPopPlayer::ShowAndActivate() {
  show();
  raise();
  activateWindow();
}

OVNET_HWND CPopPlayer::VideoWnd() const { return reinterpret_cast<OVNET_HWND>(video_->Handle()); }

// OK goes through the set in place of QDialog's accept: the set hides the window, clears the
// device and stops the client.
void CPopPlayer::accept() { set_.OnClose(index_); }

void CPopPlayer::keyPressEvent(QKeyEvent* event) {
  // Enter is the dialog's OK, which closes it; there is no button for it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CPopPlayer::closeEvent(QCloseEvent* event) {
  // The same path as OK; accepting the event lets the window close.
  set_.OnClose(index_);
  event->accept();
}

}  // namespace vimra
