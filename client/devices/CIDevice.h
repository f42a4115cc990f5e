// The client's device objects: video servers (CDVS), their channels
// (CChannel) and IP cameras (CIPCamera), each carrying its stored settings
// (DeviceInfo) and two links to the stream library (first and second
// stream). The live view, recording and alarm code drives devices through
// the virtual operations here; the device store owns them.
//
// Threads: device objects are made, used and deleted on the user-interface
// thread only. The library calls DeviceStatusCallback on its own threads
// with a link's address as user value; the callback reads only the link's
// owner and index and the owner's ID, none of which change while the link's
// client runs, and the owner's atomic talk number, sets the link's atomic
// refusal and record-ended marks, and posts. A link's client is stopped (and
// with it every library thread that could call back) before its device goes
// away.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "DeviceInfo.h"
#include "Vidlink.h"
#include "Window.h"

namespace vimra {

class CIDevice;
class IMainFrame;

// One of a device's two stream connections. Its address is the user value
// of its library client, so a link never moves while the client runs.
struct StreamLink {
  StreamLink(CIDevice* o, int32_t i) : owner(o), index(i) {}
  StreamLink(const StreamLink&) = delete;
  StreamLink& operator=(const StreamLink&) = delete;
  // Ends the link's role: no client, every flag 0. Only once the client
  // has stopped: its threads write `refused` until then.
  void Clear();

  CIDevice* const owner;
  OVNET_HANDLE handle = nullptr;  // the library client, null when not connected
  int32_t view = 0;               // 1 while the library renders this link into a window
  int32_t recording = 0;          // the record start's result while a recording runs
  int32_t audio = 0;              // the audio start's result while sound is on
  int32_t talk = 0;               // the talk start's result while talk is on
  int32_t ptz = 0;                // 1 when the last PTZ command sent while this was the view link was 18
  const int32_t index;            // 0 first stream, 1 second stream
  // 1 from the device's refusal of the login until the client plays. The
  // library reports the refusal once per attempt and then goes on retrying
  // as "connecting"; the refusal is still the reason while it does. Written
  // by the status callback on the library's threads.
  std::atomic<int32_t> refused{0};
  // 1 once the library reported that the link's record stopped, until the
  // next record start. The library ends a record by itself (its file
  // limit, a stream change, a write that failed), so the recording flag
  // alone does not say whether the record still runs. Written by the status
  // callback on the library's threads.
  std::atomic<int32_t> recordEnded{0};
};

// Device states of GetState.
inline constexpr int32_t kStateNoClient = 0;
inline constexpr int32_t kStatePlaying = 1;
inline constexpr int32_t kStateConnecting = 2;
inline constexpr int32_t kStateLost = 3;
inline constexpr int32_t kStateRefused = 4;
inline constexpr int32_t kStateGaveUp = 5;
// The device state of a library client state word.
int32_t DeviceStateOf(int32_t libraryState);

// Sent to the main frame (synchronously) when a device's picture starts or
// stops: wParam the device, lParam one of the values below.
inline constexpr uint32_t WM_DEVICE_VIEWSTATE = WM_USER + 102;
inline constexpr int kViewStarted = 0;
inline constexpr int kViewStopped = 2;
inline constexpr int kViewRecordStopped = 4;

// Posted to the main frame for every library notification of a device's
// link: number WM_DEVICE_STATUS_BASE + device ID, wParam the class in the
// high and the value in the low 16 bits, lParam the link index; for a talk
// notice (class OVNET_EVT_TALK) lParam is instead the device's talk number
// when it was posted (CIDevice::TalkNumber), which tells a notice of a talk
// since switched off from one of the talk that runs now.
inline constexpr uint32_t WM_DEVICE_STATUS_BASE = WM_USER + 10000;  // 11024
inline constexpr uint32_t DeviceStatusMessage(uint32_t deviceId) { return WM_DEVICE_STATUS_BASE + deviceId; }
inline constexpr uintptr_t DeviceStatusWParam(int32_t evtClass, int32_t value) {
  return (static_cast<uintptr_t>(static_cast<uint16_t>(evtClass)) << 16) | static_cast<uint16_t>(value);
}

// The status callback given to OVNET_Startup: posts WM_DEVICE_STATUS for a
// client whose user value is a link, after noting a refused login on the
// link (or its end, once the client plays); nothing for user value 0.
int DeviceStatusCallback(OVNET_HANDLE handle, int32_t evtClass, int32_t value, uintptr_t userValue);

class CIDevice {
 public:
  CIDevice();
  explicit CIDevice(const DeviceInfo& info);
  CIDevice(const CIDevice&) = delete;
  CIDevice& operator=(const CIDevice&) = delete;
  // Ends both links' clients.
  virtual ~CIDevice();

  // The main frame: target of WM_DEVICE_STATUS (posted from any thread) and
  // of WM_DEVICE_VIEWSTATE (sent on the user-interface thread). Set once,
  // before any device connects.
  static void InitShared(WindowHandle mainWnd, IMainFrame* frame);
  // Called with a library client just before a device stops it, so that
  // requests queued for that client elsewhere end first; null: none.
  static void SetClientStopHook(void (*hook)(OVNET_HANDLE));

  // ---- settings (change bits in DeviceInfo.h)
  virtual int32_t GetType() const;
  virtual void SetType(int32_t type);
  // "Channel ", "DVS " or "IP Camera" in the current language.
  virtual std::string GetTypeName() const;
  virtual uint32_t GetID() const;
  virtual void SetID(uint32_t id);
  virtual uint32_t GetParentID() const;
  virtual const std::string& GetName() const;
  virtual void SetName(const char* name);
  virtual int32_t GetHostType() const;
  virtual void SetHostType(int32_t kind);
  virtual int32_t GetParentRegionID() const;
  virtual void SetParentRegionID(int32_t id);
  virtual const std::string& GetHost() const;
  virtual void SetHost(const char* host);
  virtual int32_t GetRtspPort() const;
  virtual void SetRtspPort(int32_t port);
  virtual int32_t GetHttpPort() const;
  // The web port that goes with an RTSP port: 80 for 554, else port - 2000.
  virtual void DeriveHttpPort(int32_t rtspPort);
  virtual int32_t GetPlayStreamMode() const;
  virtual void SetPlayStreamMode(int32_t mode);
  virtual int32_t GetRecStreamMode() const;
  virtual void SetRecStreamMode(int32_t mode);
  virtual int32_t GetProtocol() const;
  virtual void SetProtocol(int32_t transport);
  virtual const std::string& GetDescribe() const;
  virtual void SetDescribe(const char* text);
  virtual const std::string& GetUser() const;
  virtual void SetUser(const char* user);
  virtual const std::string& GetPassword() const;
  virtual void SetPassword(const char* password);
  virtual int32_t GetChannelCount() const;
  virtual int32_t GetChannelNum() const;
  virtual void SetChannelNum(int32_t number);
  virtual int32_t GetTriggerID(int kind) const;
  virtual int SetTriggerID(int kind, int32_t id);
  virtual int32_t GetRecScheduleID() const;
  virtual void SetRecScheduleID(int32_t id);
  virtual int32_t GetTransType() const;
  virtual void SetTransType(int32_t value);
  virtual const std::string& GetTransSvrHost() const;
  virtual void SetTransSvrHost(const char* host);
  virtual int32_t GetTransSvrPort() const;
  virtual void SetTransSvrPort(int32_t port);
  virtual int32_t GetRelayChannel() const;
  virtual void SetRelayChannel(int32_t channel);
  virtual int32_t GetTransSvrHostType() const;
  virtual void SetTransSvrHostType(int32_t kind);
  virtual int32_t GetParentGroupID() const;
  virtual void SetParentGroupID(int32_t id);
  virtual int32_t GetGroupSeq() const;
  virtual void SetGroupSeq(int32_t position);
  virtual const std::string& GetDescription() const;
  virtual void SetDescription(const char* text);
  virtual void SetBackgroundRecord(int32_t flag);
  virtual int32_t GetBackgroundRecord() const;
  virtual void GetDeviceInfo(DeviceInfo* out) const;
  virtual int32_t GetViewTag() const;
  virtual void SetViewTag(int32_t tag);

  // ---- family
  virtual CIDevice* GetChannel(int index) const;
  virtual int AddChannel(CIDevice* channel, int index);
  virtual CIDevice* GetParent() const;
  virtual int SetParent(CIDevice* server);

  // ---- streams (CIDevice_Stream.cpp); windows are WindowHandles
  virtual int StartView(WindowHandle window, int paneCount);
  virtual int StopView();
  virtual void SwitchStream(WindowHandle window);
  virtual int ReleaseRecordLink();
  virtual int SetViewWnd(WindowHandle window);
  virtual int SetRecordWnd(WindowHandle window);
  virtual int32_t StartRecord(const std::string& path, int32_t seconds);
  virtual int StopRecord();
  virtual int32_t StartAlarmRecord(const std::string& path, int32_t seconds);
  virtual int32_t Snapshot(const std::string& path);
  virtual int32_t OpenAudio(int on);
  virtual int32_t OpenTalk(int on);
  virtual int32_t GetClientParam(OVNET_ClientParam* param);
  virtual int PTZCommand(int32_t command, int32_t speed);
  // A PTZ command that went out successfully by another road (a queued
  // request): the centre toggle of GetPTZState follows it.
  virtual void NotePTZSent(int32_t command);
  virtual int32_t SetShowParam(int32_t brightness, int32_t contrast, int32_t saturation, int32_t kind);
  virtual int32_t GetShowParam(uint8_t* brightness, uint8_t* contrast, uint8_t* saturation);
  virtual int32_t RefreshWnd();
  virtual void SetScheduleRecord(int32_t flag);
  virtual int Disconnect(int link);
  virtual int PrepareRecordLink();
  virtual int DisconnectRecordLink();
  virtual void StartAlarmOut();
  virtual void StopAlarmOut();
  virtual int32_t GetState(int link);
  virtual int32_t IsViewing() const;
  virtual int IsViewOpen() const;
  virtual int32_t IsRecording() const;
  // 1 when the device records by its flag but the library has since
  // reported the end of that record: the flag is out of date.
  virtual int32_t IsRecordEnded() const;
  virtual int32_t IsAudioOn() const;
  virtual int32_t IsTalking() const;
  virtual int32_t GetPTZState() const;
  virtual int32_t IsScheduleRecord() const;
  virtual int Connect(int link);

  // ---- what changed since an editor cleared the mask
  uint32_t GetChangeMask() const { return changeMask_; }
  void SetChangeMask(uint32_t mask) { changeMask_ = mask; }

  // The links, for the status path and for tests.
  const StreamLink& Link(int index) const { return links_[index & 1]; }
  // The ID as the status callback reads it on a library thread: no virtual
  // call, so a device being destroyed (its clients still stopping) answers
  // safely.
  uint32_t StatusId() const { return info_.ID; }
  // The number of the device's latest talk start, read by the status
  // callback on a library thread. It changes only while no talk of the
  // device runs, so every notice a talk posts carries that talk's number.
  uint32_t TalkNumber() const { return talkNumber_.load(); }
  // True for a talk notice (its lParam) of the talk that runs now; one of a
  // talk that was switched off since it was posted is late.
  bool IsCurrentTalkNotice(intptr_t number) const {
    return IsTalking() && static_cast<uint32_t>(number) == TalkNumber();
  }

 protected:
  // Sets the class's own type while it is built (no change bit).
  void InitType(int32_t type) { info_.Type = type; }
  DeviceInfo info_;

 private:
  StreamLink* LinkOfMode(int32_t mode);
  OVNET_HANDLE FirstClient() const;  // the first link's client, else the second's
  void SendViewState(int state);
  void SetLinkWnd(StreamLink* link, WindowHandle window);
  // Sets or clears the alarm-output mark of the view and record links.
  void MarkAlarmOut(int32_t (*call)(OVNET_HANDLE));
  void Mark(uint32_t bit) { changeMask_ |= bit; }
  template <typename T>
  void Store(T& field, const T& value, uint32_t bit);
  void StoreText(std::string& field, const char* text, uint32_t bit);

  StreamLink links_[2]{{this, 0}, {this, 1}};
  StreamLink* viewLink_ = nullptr;
  StreamLink* recordLink_ = nullptr;
  int32_t scheduleRecord_ = 0;
  uint32_t changeMask_ = 0;
  int32_t viewTag_ = 0;
  std::atomic<uint32_t> talkNumber_{0};
};

class CChannel;

// A video server: up to four channels, each an entry of its own in the
// device map (the server does not own them).
class CDVS : public CIDevice {
 public:
  CDVS();
  explicit CDVS(const DeviceInfo& info);
  CIDevice* GetChannel(int index) const override;
  int AddChannel(CIDevice* channel, int index) override;

 private:
  int32_t channelCount_ = 0;
  CIDevice* channels_[4] = {};
};

// A channel answers the connection questions (address, ports, account,
// relay) with its video server's values.
class CChannel : public CIDevice {
 public:
  CChannel();
  explicit CChannel(const DeviceInfo& info);
  uint32_t GetParentID() const override;
  int32_t GetHostType() const override;
  int32_t GetParentRegionID() const override;
  const std::string& GetHost() const override;
  int32_t GetRtspPort() const override;
  int32_t GetHttpPort() const override;
  const std::string& GetUser() const override;
  const std::string& GetPassword() const override;
  int32_t GetTransType() const override;
  const std::string& GetTransSvrHost() const override;
  int32_t GetTransSvrPort() const override;
  CIDevice* GetParent() const override;
  int SetParent(CIDevice* server) override;

 private:
  CIDevice* parent_ = nullptr;
};

class CIPCamera : public CIDevice {
 public:
  CIPCamera();
  explicit CIPCamera(const DeviceInfo& info);
};

}  // namespace vimra
