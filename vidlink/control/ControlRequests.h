// The short "MCTP/1.0" requests behind the control exports: video
// parameters, alarm reset, motion detection and its regions, PTZ. Each opens
// its own TCP connection to the client's device (the host and port of its
// RTSP server), sends one message, reads one reply and closes. They run on
// the caller's thread and share nothing with the client's threads but the
// context's host, port, channel and transport (read) and its region record
// (written on success).
//
// Every request returns 0 at once for a raw UDP push client, and 0 on any
// failure (resolution, connect, send, receive, a reply of the wrong form, a
// status other than 1); nothing is retried or notified.
#pragma once

#include <cstdint>

#include "Vidlink.h"

namespace vimra::vidlink {

struct ClientContext;

// The device's three picture values (brightness, contrast, saturation).
int McGetVideoParam(ClientContext* ctx, uint8_t* value1, uint8_t* value2, uint8_t* value3);
// Sets them (kind 0), or asks for the device's defaults (kind 1), or kind 2;
// each value travels as its low 8 bits.
int McSetVideoParam(ClientContext* ctx, int32_t value1, int32_t value2, int32_t value3, int32_t kind);
int McStopAlarm(ClientContext* ctx, int32_t alarmNumber);
int McStartMD(ClientContext* ctx);
int McStopMD(ClientContext* ctx);
// Sends the 16 regions; on success they also become the context's record.
int McSaveMDInfo(ClientContext* ctx, const OVNET_MDInfo* record);
// Fetches the 16 regions into `record` and the context's record. On a
// failure both stay as they were.
int McGetMDInfo(ClientContext* ctx, OVNET_MDInfo* record);
// 1 when the device answered anything, an orderly close included.
int McPTZCtrl(ClientContext* ctx, int32_t command, int32_t speed);

}  // namespace vimra::vidlink
