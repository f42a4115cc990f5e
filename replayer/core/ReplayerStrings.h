// The record player's own texts (the language pack's string ids with their
// built-in English texts), its window message numbers and the ids of its
// dialogs, controls and commands, which the language files name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LangPack.h"

namespace vimra::replayer {

extern const lang::BuiltinString kReplayerStrings[];
extern const size_t kReplayerStringCount;

// Language text ids.
enum : uint32_t {
  IDS_DEVICE_NAME = 1,
  IDS_DEVICE_ADDRESS = 2,
  IDS_PLAY = 3,
  IDS_PAUSE = 4,
  IDS_STOP = 5,
  IDS_SLOW = 6,
  IDS_FAST = 7,
  IDS_FRAME_STEP = 8,
  IDS_SOUND = 9,
  IDS_SNAPSHOT = 10,
  IDS_ENTER_DEVICE_NAME = 11,
  IDS_NOTICE = 12,
  IDS_ENTER_DEVICE_ADDRESS = 13,
  IDS_ALL = 14,
  IDS_END_NOT_AFTER_START = 15,
  IDS_QUERY_RUNNING = 16,
  IDS_ENTER_SERVER_ADDRESS = 18,
  IDS_PORT_RANGE = 19,
  IDS_END_DISK_BEFORE_START = 20,
  IDS_CONNECT_FAILED = 21,
  IDS_NORMAL = 22,
  IDS_ALARM = 23,
  IDS_SEND_QUERY_FAILED = 24,
  IDS_DOWNLOADING = 25,
  IDS_TOO_MANY_TASKS = 26,
  IDS_DOWNLOAD_PROGRESS = 27,
  IDS_TASK_EXISTS = 28,
  IDS_DOWNLOADED = 29,
  IDS_FILE_SIZE = 30,
  IDS_FILE_IN_USE = 34,
  IDS_FILES_IN_USE = 35,
  IDS_CONFIRM = 36,
  IDS_CHOOSE_PATH = 37,
  IDS_OPEN = 39,
  IDS_EXACT = 40,
  IDS_REMOTE = 41,
  IDS_MAPPED = 42,
  IDS_OK = 50,
  IDS_CANCEL = 51,
  IDS_SYSTEM_CONFIG = 52,
  IDS_DOWNLOAD_CONFIG = 53,
  IDS_TIME_SECTION = 101,
  IDS_WORK_AREA = 102,
  IDS_QUERY = 103,
  IDS_FILE_LIST = 104,
  IDS_FILE_NAME = 105,
  IDS_CHANNEL = 106,
  IDS_TYPE = 107,
  IDS_START_TIME = 108,
  IDS_END_TIME = 109,
  IDS_DOWNLOAD_FAILED = 110,
  IDS_SNAPSHOT_PATH_FAILED = 111,
  IDS_SNAPSHOT_SAVED = 112,
  IDS_FAILED = 113,
  IDS_SUCCEEDED = 114,
  IDS_SNAPSHOT_FAILED = 115,
  IDS_FILE_LIST_COUNT = 116,
  IDS_HOUR = 117,
  IDS_MINUTE = 118,
  IDS_HOUR_TIP = 119,
  IDS_MINUTE_TIP = 120,
  IDS_STATUS_WIDTH = 121,
  IDS_QUERYING = 122,
  IDS_QUERY_DONE = 123,
  IDS_SEARCH = 124,
  IDS_STOP_SEARCH = 125,
};

// Window messages of the view, the pages and the frame.
enum : uint32_t {
  WM_SELECT_PANE = 1044,
  WM_TOGGLE_PANES = 1045,
  WM_DOWNLOAD_FAILED = 1224,
  WM_DOWNLOAD_DONE = 1225,
  WM_DOWNLOADED_FILE = 1226,
  WM_DOWNLOAD_STARTED = 1228,  // to the page; to the view: connecting failed
  WM_PLAY_SHARED_FILE = 1325,
  WM_QUERY_START = 1327,
  WM_QUERY_END = 1328,
  WM_RESULT_UPKEEP = 1329,
  WM_TIME_SECTION_CAPTION = 1330,
  WM_STATUS_QUERYING = 1331,
  WM_STATUS_QUERY_DONE = 1332,
  WM_DOWNLOADING_CAPTION = 1333,
  WM_PLAY_DRAGGED = 1334,  // to the view; to the downloading page: cancel one task
  WM_CANCEL_ALL_TASKS = 1336,
};

// Copied data blocks an outside controller hands the frame.
inline constexpr uint64_t COPYDATA_REC_SERVER = 34357;
inline constexpr uint64_t COPYDATA_CLIENT_TAG = 34358;

// Dialogs and menus (the language file's sections).
enum : int {
  IDD_ABOUT = 100,
  IDD_PLAYER_VIEW = 101,
  IDR_MAINFRAME = 128,
  IDD_TIME_SECTION = 130,
  IDD_QUERY = 131,
  IDD_FILE_LIST = 134,
  IDD_PANE = 135,
  IDD_DOWNLOADING = 174,
  IDD_DOWNLOADED = 175,
  IDR_MENU_TASKS = 176,
  IDR_MAINFRAME_ZH = 177,
  IDD_CONFIG = 184,
  IDR_MENU_PANE = 185,
};

// Commands.
enum : int {
  ID_TOPMOST = 32780,
  ID_FULLSCREEN = 32782,
  ID_CONFIGURE = 32790,
  ID_APP_EXIT = 57665,
  ID_VIEW_WORKBAR = 32772,
  ID_VIEW_FILEBAR = 32774,
  ID_VIEW_STATUS_BAR = 59393,
  ID_VIEW_TIME_SECTION = 32777,
  ID_VIEW_QUERY = 32778,
  ID_LANG_CHINESE = 32813,
  ID_LANG_ENGLISH = 32810,
  ID_APP_ABOUT = 57664,
  ID_PANE_PLAY = 32820,
  ID_PANE_STOP = 32821,
  ID_PANE_STOP_ALL = 32822,
  ID_PANE_FULLSCREEN = 32823,
  ID_DELETE_TASK = 32786,
  ID_DELETE_ALL_TASKS = 32793,
  ID_DELETE_FILE = 32795,
  ID_DELETE_ALL_FILES = 32794,
};

// Language ids of the two menus.
inline constexpr int kLangChinese = 2052;
inline constexpr int kLangEnglish = 1033;

}  // namespace vimra::replayer
