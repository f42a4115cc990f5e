// The private record behind every client handle. Every part of the library
// reads and writes its client through this record by field name, so it
// holds the fields of all of them from the start; a field whose work is not
// built yet keeps its initial value.
//
// Threads: the caller's thread (exports), the source thread, the receivers,
// the event receiver, the display, the sound thread and the talk threads.
// Words that one thread writes while another polls them are std::atomic;
// the few such words inside the copied start record are reached through the
// accessors below (std::atomic_ref). Text fields are written before the
// threads start, or only by the thread that reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "PacingClock.h"
#include "Vidlink.h"

namespace vimra::vidlink {

class CIConduit;
class CBufferConduit;
class CAVSource;
class CAVSound;
class CTalk2VS;

// Client state words (OVNET_GetClientState).
enum ClientState : int32_t {
  kStatePlaying = 0,
  kStateConnecting = 1,
  kStateLost = 3,
  kStateRetrying = 4,
  kStateGaveUp = 5,
};

inline constexpr int kHostFieldMax = 255;
inline constexpr int kPathMax = 255;
inline constexpr int kReplayPathMax = 259;
inline constexpr int kRelayCredentialMax = 31;
inline constexpr uint32_t kAlarmRecordLimitMaxMs = 1800000;
// The video conduit of a live client: the largest frame that can reach the
// display.
inline constexpr int32_t kVideoConduitSize = 4 * 1024 * 1024;

struct ClientContext {
  ClientContext();
  ~ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // --- the copied start record
  OVNET_ClientInfo info{};

  // --- conduits as the media threads reach them (the owners are below)
  CIConduit* videoConduitView = nullptr;
  CIConduit* audioConduitView = nullptr;

  int32_t fileMode = 0;  // 1 for replay clients

  // --- records and snapshots
  char recordPath[kPathMax + 1] = {};
  char snapshotPath[kPathMax + 1] = {};
  char alarmRecordPath[kPathMax + 1] = {};
  std::atomic<uint32_t> recordStartTick{0};
  std::atomic<uint32_t> recordLimitMs{0};  // 0: none
  std::atomic<uint32_t> alarmRecordStartTick{0};
  std::atomic<uint32_t> alarmRecordLimitMs{0};

  // --- the host field split at its last ':'
  char host[kHostFieldMax + 1] = {};
  uint16_t port = 0;

  std::atomic<int32_t> clientState{kStateConnecting};
  std::atomic<int32_t> bitRate{0};    // received kbit/s
  std::atomic<int32_t> frameRate{0};  // decoded frames per second x 100

  // --- motion regions and overlay
  OVNET_MDInfo regionRecord{};  // written word by word (std::atomic_ref) while drawn
  std::atomic<uint32_t> motionTicks[16] = {};
  std::atomic<int32_t> regionDisplayBits{2};
  std::atomic<uint32_t> motionBits{0};

  std::atomic<int32_t> pictureWidth{0};
  std::atomic<int32_t> pictureHeight{0};
  std::atomic<int32_t> windowWidth{0};
  std::atomic<int32_t> windowHeight{0};
  std::atomic<int32_t> verticalFlip{0};
  std::atomic<int32_t> rotate180{0};

  // --- stream values (from the server banner, SDP, push header or file)
  std::atomic<int32_t> width{720};
  std::atomic<int32_t> height{576};
  std::atomic<int32_t> frameRateSetting{25};
  std::atomic<int32_t> bitRateSetting{512};

  std::atomic<int32_t> restoreFrame{0};
  std::atomic<int32_t> conduitFrameCount{0};
  std::atomic<int32_t> audioOn{0};
  std::atomic<int32_t> noSoundDevice{0};
  std::atomic<uint8_t> audioCodec{0};
  std::atomic<uint8_t> videoPayloadType{0};
  std::atomic<int32_t> bannerSeen{0};

  // --- display pacing and replay controls
  PacingClock pacing;
  std::atomic<int32_t> replaySpeed{0};  // -4..4
  std::atomic<int32_t> replayMode{0};   // 0 play, 1 pause, 2 step
  std::atomic<int32_t> stepRequest{0};
  std::atomic<uint32_t> firstIndexTick{0};
  std::atomic<int32_t> totalSeconds{0};
  std::atomic<int32_t> currentSecond{0};
  std::atomic<int32_t> seekTarget{0};
  std::atomic<int32_t> seekRequest{0};
  std::atomic<int32_t> showOneFrameRequest{0};
  std::atomic<int32_t> drawingBusy{0};

  ClientContext* self = nullptr;  // the handle
  std::atomic<int32_t> vertBlank{0};

  // --- relayed connections (OVNET_ClientStart_Trans)
  int32_t useRelay = 0;
  char deviceHost[kHostFieldMax + 1] = {};
  char deviceUser[kRelayCredentialMax + 1] = {};
  char devicePassword[kRelayCredentialMax + 1] = {};
  int32_t devicePort = 0;
  int32_t deviceChannel = 0;

  // --- owned parts
  std::unique_ptr<CBufferConduit> videoConduit;
  std::unique_ptr<CBufferConduit> audioConduit;
  std::unique_ptr<CAVSource> source;
  std::unique_ptr<CAVSound> sound;
  char replayFilePath[kReplayPathMax + 1] = {};
  std::unique_ptr<CTalk2VS> talk;

  // --- start-record words that other threads change or poll
  int32_t Channel() const;
  void SetChannel(int32_t channel);
  int16_t View() const;
  void SetView(int16_t view);
  OVNET_HWND VideoWnd() const;
  void SetVideoWnd(OVNET_HWND wnd);
  uint8_t EnhanceMode() const;
  void SetEnhanceMode(uint8_t mode);
  int16_t Transport() const { return info.transport; }  // fixed at start

  // The region record word by word: the overlay reads it while control
  // requests and motion events write it.
  void StoreRegionRect(int region, const OVNET_MDRect& rect);
  void StoreRegionRecord(const OVNET_MDInfo& record);
  OVNET_MDInfo LoadRegionRecord() const;
};

// Splits a start record's host field at its last ':' into host and port
// (554 without a ':'). False when the port is not a decimal number from 1
// to 65535 or the host part is empty or too long.
bool SplitHostField(const char* field, char (&host)[kHostFieldMax + 1], uint16_t* port);

// True when the text may go into a request line or header: no CR, LF or
// double quote, which would end the line or the quoted value early.
bool IsSafeHeaderText(const char* text);

}  // namespace vimra::vidlink
