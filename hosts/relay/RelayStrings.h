// The relay host's own texts and its dialog, control and menu ids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LangPack.h"

namespace vimra::relay {

extern const lang::BuiltinString kRelayStrings[];
extern const size_t kRelayStringCount;

// Language text ids.
inline constexpr uint32_t IDS_START_FAILED = 102;
inline constexpr uint32_t IDS_PORT_IN_USE = 103;
inline constexpr uint32_t IDS_SETTINGS_AFTER_RESTART = 104;
inline constexpr uint32_t IDS_EXIT_QUESTION = 105;
inline constexpr uint32_t IDS_COL_DEVICE = 107;
inline constexpr uint32_t IDS_COL_CONNECTIONS = 108;
inline constexpr uint32_t IDS_COL_STREAM = 109;
inline constexpr uint32_t IDS_MAIN_STREAM = 110;
inline constexpr uint32_t IDS_SUB_STREAM = 111;
// Why a start failed (each with the port) and what the port-in-use message
// names, and the settings that cannot be read.
inline constexpr uint32_t IDS_PRIVILEGED_PORT = 112;
inline constexpr uint32_t IDS_NOT_A_PORT = 113;
inline constexpr uint32_t IDS_LISTEN_FAILED = 114;
inline constexpr uint32_t IDS_PORT_NUMBER = 115;
inline constexpr uint32_t IDS_SETTINGS_UNREADABLE = 116;

// Dialog, control, menu and command ids (the language file's keys).
inline constexpr int IDD_RELAY = 102;
inline constexpr int IDC_START = 1000;
inline constexpr int IDC_STOP = 1001;
inline constexpr int IDC_SETTINGS = 1002;
inline constexpr int IDC_SOURCES = 1003;
inline constexpr int IDC_TOPMOST = 1011;
inline constexpr int IDD_SETTINGS = 129;
inline constexpr int IDC_LISTEN_IP = 1006;
inline constexpr int IDC_PORT = 1007;
inline constexpr int IDC_PER_SOURCE = 1010;
// The settings dialog's labels.
inline constexpr int IDC_LISTEN_IP_LABEL = 1008;
inline constexpr int IDC_PORT_LABEL = 1009;
inline constexpr int IDC_PER_SOURCE_LABEL = 1012;
inline constexpr int IDR_TRAY_MENU = 131;
inline constexpr int ID_TRAY_EXIT = 32772;

// Timer 1: the client counts, every second.
inline constexpr int kCountsTimerMs = 1000;

}  // namespace vimra::relay
