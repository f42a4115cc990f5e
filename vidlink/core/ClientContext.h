// The private record behind every client handle. Every part of the library
// reads and writes its client through this record by field name, so it
// holds the fields of all of them from the start; a field whose work is not
// built yet keeps its initial value.
//
// Threads: the fields are grouped below by the thread that writes them: the
// caller's thread (the exports, before and while the client runs), the
// source thread with its receivers, the display thread, the event receiver
// and control requests, the sound thread. Words that one thread writes
// while another polls them are std::atomic; the few such words inside the
// copied start record are reached through the accessors below
// (std::atomic_ref). Text fields are written before the threads that read
// them start, or only by the thread that reads them.
//
// This record belongs to the lowest layer of the library: it names the
// parts of the higher layers that a client owns, but includes none of
// their headers.
#pragma once

#include <atomic>
#include <cstddef>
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

// One part a client owns (its conduits, source, sound, talk), held without
// this record knowing the part's type: the part's deleter is taken where
// the part is handed over, so that the lowest layer needs none of the
// higher layers' headers. Otherwise a std::unique_ptr.
template <typename T>
class ClientPart {
 public:
  ClientPart() = default;
  template <typename U>
  ClientPart(std::unique_ptr<U> part) : p_(part.release(), &Delete<U>) {}
  template <typename U>
  ClientPart& operator=(std::unique_ptr<U> part) {
    p_ = Owner(part.release(), &Delete<U>);
    return *this;
  }

  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_.reset(); }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  template <typename U>
  static void Delete(T* part) {
    delete static_cast<U*>(part);
  }
  using Owner = std::unique_ptr<T, void (*)(T*)>;
  Owner p_{nullptr, nullptr};
};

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

  // === Caller's thread, at the start; fixed while the client runs ========

  // The copied start record; its channel, view, window and enhancement
  // words change later through the accessors below.
  OVNET_ClientInfo info{};
  ClientContext* self = nullptr;  // the handle

  // The host field split at its last ':'.
  char host[kHostFieldMax + 1] = {};
  uint16_t port = 0;

  // Relayed connections (OVNET_ClientStart_Trans).
  int32_t useRelay = 0;
  char deviceHost[kHostFieldMax + 1] = {};
  char deviceUser[kRelayCredentialMax + 1] = {};
  char devicePassword[kRelayCredentialMax + 1] = {};
  int32_t devicePort = 0;
  int32_t deviceChannel = 0;

  // Replay clients.
  int32_t fileMode = 0;  // 1 for replay clients
  char replayFilePath[kReplayPathMax + 1] = {};

  // The conduits as the media threads reach them (the owners are below).
  CIConduit* videoConduitView = nullptr;
  CIConduit* audioConduitView = nullptr;

  // === Caller's thread while the client runs; other threads poll =========

  // Records: the paths are written before each record starts.
  char recordPath[kPathMax + 1] = {};
  char alarmRecordPath[kPathMax + 1] = {};
  std::atomic<uint32_t> recordStartTick{0};
  std::atomic<uint32_t> recordLimitMs{0};  // 0: none
  std::atomic<uint32_t> alarmRecordStartTick{0};
  std::atomic<uint32_t> alarmRecordLimitMs{0};
  // Guarded by the snapshot's lock (the display thread serves it).
  char snapshotPath[kPathMax + 1] = {};

  // Drawing: read by the display thread and the renderer.
  std::atomic<int32_t> regionDisplayBits{2};
  std::atomic<int32_t> verticalFlip{0};
  std::atomic<int32_t> rotate180{0};
  std::atomic<int32_t> vertBlank{0};
  // The display's restore-frame gate; a source clears it on a new stream.
  std::atomic<int32_t> restoreFrame{0};
  std::atomic<int32_t> audioOn{0};

  // Replay controls: the display thread and the replay source take the
  // requests (and clear them).
  std::atomic<int32_t> replaySpeed{0};  // -4..4
  std::atomic<int32_t> replayMode{0};   // 0 play, 1 pause, 2 step
  std::atomic<int32_t> stepRequest{0};
  std::atomic<int32_t> seekTarget{0};
  std::atomic<int32_t> seekRequest{0};
  std::atomic<int32_t> showOneFrameRequest{0};

  // === Source thread and its receivers ===================================

  std::atomic<int32_t> clientState{kStateConnecting};
  std::atomic<int32_t> bitRate{0};  // received kbit/s

  // Stream values (from the server banner, SDP, push header or file); the
  // caller's thread sets the defaults of a replay client before it starts.
  std::atomic<int32_t> width{720};
  std::atomic<int32_t> height{576};
  std::atomic<int32_t> frameRateSetting{25};
  std::atomic<int32_t> bitRateSetting{512};
  std::atomic<uint8_t> audioCodec{0};
  std::atomic<uint8_t> videoPayloadType{0};
  std::atomic<int32_t> bannerSeen{0};
  // 1 when the server named no picture size (no banner numbers): the size
  // then comes from the stream's sequence parameter sets.
  std::atomic<int32_t> sizeFromStream{0};

  // The replayed file: its first index tick and length; the current
  // second is also set by a seek and by the display as it shows pictures.
  std::atomic<uint32_t> firstIndexTick{0};
  std::atomic<int32_t> totalSeconds{0};
  std::atomic<int32_t> currentSecond{0};

  // === Display thread ====================================================

  std::atomic<int32_t> frameRate{0};  // decoded frames per second x 100
  std::atomic<int32_t> pictureWidth{0};
  std::atomic<int32_t> pictureHeight{0};
  // Also set by the caller's thread when it moves the display to a window.
  std::atomic<int32_t> windowWidth{0};
  std::atomic<int32_t> windowHeight{0};
  std::atomic<int32_t> conduitFrameCount{0};
  // Set while a picture is drawn; OVNET_ClientStopView waits for 0.
  std::atomic<int32_t> drawingBusy{0};
  // Paces live and replayed pictures; the replay source restarts it.
  PacingClock pacing;

  // === Event receiver and control requests ===============================

  // Motion regions: written word by word (std::atomic_ref) while the
  // overlay draws them; the overlay clears motion bits whose time is up.
  OVNET_MDInfo regionRecord{};
  std::atomic<uint32_t> motionTicks[16] = {};
  std::atomic<uint32_t> motionBits{0};

  // === Sound thread ======================================================

  std::atomic<int32_t> noSoundDevice{0};

  // === Caller's thread: the parts a client owns ==========================

  // Made at the client's start and dropped at its stop, after every other
  // field (the parts' destructors may still read them).
  ClientPart<CBufferConduit> videoConduit;
  ClientPart<CBufferConduit> audioConduit;
  ClientPart<CAVSource> source;
  ClientPart<CAVSound> sound;
  ClientPart<CTalk2VS> talk;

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

}  // namespace vimra::vidlink
