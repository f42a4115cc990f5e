// The record file server host's own texts and window message numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LangPack.h"

namespace vimra::depot {

extern const lang::BuiltinString kDepotStrings[];
extern const size_t kDepotStringCount;

// Language text ids.
inline constexpr uint32_t IDS_SETTINGS_AFTER_RESTART = 130;
inline constexpr uint32_t IDS_EXIT_QUESTION = 131;
inline constexpr uint32_t IDS_START_FAILED = 132;
inline constexpr uint32_t IDS_COL_CLIENT = 133;
inline constexpr uint32_t IDS_RECORD_SEARCH = 134;
inline constexpr uint32_t IDS_RECORD_DOWNLOAD = 135;
inline constexpr uint32_t IDS_COL_OPERATION = 136;
inline constexpr uint32_t IDS_COL_DETAILS = 137;
inline constexpr uint32_t IDS_LOGOUT = 138;
inline constexpr uint32_t IDS_COL_TIME = 139;
inline constexpr uint32_t IDS_SETTINGS_UNREADABLE = 140;

// Window messages of the dialog: a client's request and logout, posted by
// the engine's threads.
inline constexpr uint32_t WM_CLIENT_REQUEST = 2024;
inline constexpr uint32_t WM_CLIENT_LOGOUT = 2025;

// Dialog, control, menu and command ids (the language file's keys).
inline constexpr int IDD_DEPOT = 102;
inline constexpr int IDC_CLIENT_LOG = 1000;
inline constexpr int IDC_START = 1001;
inline constexpr int IDC_STOP = 1002;
inline constexpr int IDC_SETTINGS = 1003;
inline constexpr int IDC_TOPMOST = 1011;
inline constexpr int IDD_CONFIG = 129;
inline constexpr int IDC_LISTEN_IP = 1005;
inline constexpr int IDC_LISTEN_PORT = 1006;
// The settings dialog's labels.
inline constexpr int IDC_LISTEN_IP_LABEL = 1007;
inline constexpr int IDC_LISTEN_PORT_LABEL = 1008;
inline constexpr int IDR_TRAY_MENU = 131;
inline constexpr int ID_TRAY_EXIT = 32772;

}  // namespace vimra::depot
