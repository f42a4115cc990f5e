/* The stream client library: the only header a caller includes.
 *
 * A caller starts the library once per process (OVNET_Startup), opens any
 * number of clients (one device stream, or one record file being replayed),
 * and receives their state changes through one process-wide callback, or as
 * messages posted to a window when no callback is set. The handle of a
 * client is the address of its private context; every client function takes
 * it first and returns its failure value (0, NULL or 0xFFFF) for NULL.
 *
 * Notifications (class, value):
 *   1 state: 0 playing, 1 connecting, 3 lost, 4 retrying after the wait,
 *     5 the source ended without a stop request, 6 RTSP login refused,
 *     7 relay query failed, 8 relay gave no channel
 *   2 motion: bit mask of regions     4 alarm input: input number
 *   6 record: 0/1 record header written/stopped, 2/3 the same for the alarm
 *     record, 4 record ended by its limit or a stream change, 5 alarm record
 *     ended by its limit
 *   7 replay: 0 end of file
 *   8 talk: 0 ended, no speaker or microphone could be opened; 1 the device
 *     refused the talk connection, closed it unanswered or could not be
 *     reached (once until a connection is made again; the talk goes on
 *     trying until it is stopped)
 *
 * Handles, window handles and user values are pointer-sized: a caller may
 * keep an address in the user value. Window handles are addresses of the
 * caller's platform windows. Callbacks run on the library's threads.
 *
 * Every function here has C linkage; only these names leave libvidlink.so.
 */
#ifndef VIMRA_VIDLINK_H
#define VIMRA_VIDLINK_H

#include <stdint.h>

#define OVNET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* OVNET_HANDLE;
typedef void* OVNET_HWND;
typedef void* OVNET_HDC;

/* Transport codes of OVNET_ClientInfo.transport. */
#define OVNET_TRANSPORT_RTSP_UDP 0
#define OVNET_TRANSPORT_RTSP_TCP 1
#define OVNET_TRANSPORT_UDP_PUSH 2

/* Notification classes. */
#define OVNET_EVT_STATE 1
#define OVNET_EVT_MOTION 2
#define OVNET_EVT_ALARMIN 4
#define OVNET_EVT_RECORD 6
#define OVNET_EVT_REPLAY 7
#define OVNET_EVT_TALK 8

/* Values of OVNET_EVT_TALK. */
#define OVNET_TALK_NO_SOUND_DEVICE 0
#define OVNET_TALK_REFUSED 1

/* Audio codec codes: 1 G.711 A-law, 2 G.711 mu-law, 4..7 G.726 at 16, 24,
 * 32 and 40 kbit/s. */

/* (handle, class, value, user value); the result is ignored. */
typedef int (*OVNET_NotifyCallback)(OVNET_HANDLE handle, int32_t evtClass, int32_t value, uintptr_t userValue);
/* (handle, drawing context of the back surface, the client's context);
 * called on the display thread after each picture is stretched to the
 * window and before it is shown, in place of the built-in overlay. The
 * drawing context is a vimra::SurfaceDC (platform/ddraw/DDraw.h; Painter()
 * gives a QPainter on the surface), valid during the call only. */
typedef int (*OVNET_DrawCallback)(OVNET_HANDLE handle, OVNET_HDC dc, void* context);

/* The start record of a client; the library copies it. */
typedef struct OVNET_ClientInfo {
  int16_t transport;    /* OVNET_TRANSPORT_*; anything else fails the start */
  int16_t view;         /* nonzero: render into videoWnd */
  int32_t channel;      /* last path element of the RTSP address */
  OVNET_HWND videoWnd;  /* may be NULL until OVNET_ClientSetWnd */
  OVNET_HWND notifyWnd; /* gets notifyMsg when no callback is set; NULL for none */
  uint32_t notifyMsg;   /* posted with (class, value) */
  uint8_t enhanceMode;  /* renderer mode */
  uint8_t reserved1[15];
  uintptr_t userValue; /* handed back with every notification */
  char host[161];      /* "host" or "host:port" (554 when absent) */
  char user[33];
  char password[65];
  char reserved2[1];
} OVNET_ClientInfo;

typedef struct OVNET_ClientParam {
  int16_t width;
  int16_t height;
  int16_t frameRate;
  uint8_t videoPayloadType; /* 26 JPEG, 96 H.264, 99 MPEG-4 */
  uint8_t audioCodec;
  uint32_t bitRate;
} OVNET_ClientParam;

typedef struct OVNET_MDRect {
  int32_t left, top, right, bottom; /* in a 704 x 576 reference picture */
} OVNET_MDRect;

typedef struct OVNET_MDInfo {
  uint8_t enable[16];
  OVNET_MDRect rect[16];
} OVNET_MDInfo;

/* Library. */
OVNET_API int32_t OVNET_Startup(uintptr_t reserved1, uintptr_t reserved2, OVNET_NotifyCallback callback,
                                uintptr_t reserved3);
OVNET_API void OVNET_Cleanup(void);
OVNET_API int32_t OVNET_SetWaitTime(int32_t connectSeconds, int32_t attempts, int32_t waitSeconds);
OVNET_API OVNET_DrawCallback OVNET_SetDrawCallback(OVNET_DrawCallback callback);
OVNET_API void* OVNET_SetAVCallback(void* callback);
OVNET_API void OVNET_Log(const char* format, ...);
OVNET_API int32_t OVNET_ClientShowcallback(uintptr_t value1, uintptr_t value2, uintptr_t value3);

/* Client start and stop. */
OVNET_API OVNET_HANDLE OVNET_ClientStart(const OVNET_ClientInfo* info);
OVNET_API OVNET_HANDLE OVNET_ClientStart_Trans(const OVNET_ClientInfo* info, const char* deviceHost, int32_t devicePort,
                                               int32_t deviceChannel, const char* user, const char* password,
                                               int32_t useRelay);
OVNET_API OVNET_HANDLE OVNET_OpenFile(const char* path, OVNET_HWND videoWnd, int32_t startPaused);
OVNET_API int32_t OVNET_ClientStop(OVNET_HANDLE h);
OVNET_API int32_t OVNET_CloseFile(OVNET_HANDLE h);

/* View and display. */
OVNET_API int32_t OVNET_ClientStartView(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStopView(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientSetWnd(OVNET_HANDLE h, OVNET_HWND videoWnd);
OVNET_API int32_t OVNET_ClientRefreshWnd(OVNET_HANDLE h);
OVNET_API void OVNET_VideoEnhanceMode(OVNET_HANDLE h, int32_t mode);
OVNET_API OVNET_HANDLE OVNET_ClientRotate180(OVNET_HANDLE h, int32_t value);
OVNET_API OVNET_HANDLE OVNET_ClientVerticalFlip(OVNET_HANDLE h, int32_t value);
OVNET_API OVNET_HANDLE OVNET_SetVertBlank(OVNET_HANDLE h, int32_t value);
OVNET_API OVNET_HANDLE OVNET_SetRestoreFrame(OVNET_HANDLE h, int32_t value);
OVNET_API int32_t OVNET_ClientShowMDRegion(OVNET_HANDLE h, int32_t bits);

/* State. */
OVNET_API int32_t OVNET_GetClientState(OVNET_HANDLE h);
OVNET_API int32_t OVNET_GetClientParam(OVNET_HANDLE h, OVNET_ClientParam* param);
OVNET_API int32_t OVNET_GetBitStreamInfo(OVNET_HANDLE h, int32_t* bitRate, int32_t* frameRate);

/* Records and snapshots. */
OVNET_API int32_t OVNET_ClientStartRecord(OVNET_HANDLE h, const char* path, int32_t seconds);
OVNET_API int32_t OVNET_ClientStopRecord(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStartAlarmRecord(OVNET_HANDLE h, const char* path, int32_t seconds);
OVNET_API int32_t OVNET_ClientStopAlarmRecord(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientCapturePicture(OVNET_HANDLE h, const char* path);

/* Sound and talk. */
OVNET_API int32_t OVNET_ClientPlayAudio(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStopAudio(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStartTalk(OVNET_HANDLE h);
OVNET_API void OVNET_ClientStopTalk(OVNET_HANDLE h);

/* Alarm output mark and device control. */
OVNET_API int32_t OVNET_ClientStartAlarmOut(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStopAlarmOut(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStopAlarm(OVNET_HANDLE h, int32_t alarmNumber);
OVNET_API int32_t OVNET_ClientStartMD(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientStopMD(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ClientSaveMDInfo(OVNET_HANDLE h, const OVNET_MDInfo* info);
OVNET_API int32_t OVNET_ClientGetMDInfo(OVNET_HANDLE h, OVNET_MDInfo* info);
OVNET_API int32_t OVNET_ClientPTZCtrl(OVNET_HANDLE h, int32_t command, int32_t speed);
OVNET_API int32_t OVNET_ClientGetVideoParam(OVNET_HANDLE h, uint8_t* value1, uint8_t* value2, uint8_t* value3);
OVNET_API int32_t OVNET_ClientSetVideoParam(OVNET_HANDLE h, int32_t value1, int32_t value2, int32_t value3,
                                            int32_t kind);

/* The relay server's channel for a device, or a negative code. */
OVNET_API int32_t OVNET_QueryServerChannel(const char* relayHost, int32_t relayPort, const char* deviceHost,
                                           int32_t devicePort, int32_t channel, const char* user, const char* password);

/* Replay of record files. */
OVNET_API int32_t OVNET_ReplaySeek(OVNET_HANDLE h, int32_t second);
OVNET_API int32_t OVNET_ReplayCurTime(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ReplayTotalTime(OVNET_HANDLE h);
OVNET_API int32_t OVNET_SpeedSlow(OVNET_HANDLE h);
OVNET_API int32_t OVNET_SpeedNormal(OVNET_HANDLE h);
OVNET_API int32_t OVNET_SpeedFast(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ReplayStepByStep(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ReplayContinue(OVNET_HANDLE h);
OVNET_API int32_t OVNET_ReplayPause(OVNET_HANDLE h);

#ifdef __cplusplus
}
#endif

#endif /* VIMRA_VIDLINK_H */
