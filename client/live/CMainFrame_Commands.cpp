// The menu, the toolbar and the frame's message dispatch. Commands are one
// table (id, menu, text, icon); the language pack re-texts them by id.
// Further commands join the table with their parts of the client.
#include <QMenuBar>
#include <QToolBar>
#include <map>

#include "CListenSearchSocket.h"
#include "CMainFrame.h"
#include "FoundDeviceAdder.h"
#include "CIDevice.h"
#include "LangTranslate.h"
#include "Skin.h"
#include "SmallWindows.h"

namespace vimra {

namespace {

struct Command {
  const char* menu;  // top-level menu, nullptr: toolbar only
  int id;
  const char* text;
  int icon;  // skin item of its toolbar button, -1: none
};

// Menu 128 and the toolbar.
constexpr Command kCommands[] = {
    {"&View", 59392, "ToolBar(&T)", -1},
    {"&Configuration", 32789, "Local Configuration(&L)", -1},
    {"&Help", 32951, "About  Vimra(&A)...", 87},
};

}  // namespace

bool CMainFrame::CreateMenuBar() {
  QMenuBar* bar = menuBar();
  std::map<std::string, QMenu*> menus;
  for (const Command& c : kCommands) {
    if (!c.menu) continue;
    QMenu*& menu = menus[c.menu];
    if (!menu) menu = bar->addMenu(c.menu);
    QAction* action = menu->addAction(QString::fromUtf8(c.text));
    lang::SetCmdId(action, c.id);
    switch (c.id) {
      case 59392:
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this, [this](bool on) { toolBar_->setVisible(on); });
        break;
      case 32789: connect(action, &QAction::triggered, this, [this] { OnLocalConfig(); }); break;
      case 32951: connect(action, &QAction::triggered, this, [this] { OnAbout(); }); break;
    }
  }
  return !menus.empty();
}

bool CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(QString());
  toolBar_->setObjectName("toolbar");
  toolBar_->setIconSize(QSize(32, 32));
  toolBar_->setMovable(false);
  for (const Command& c : kCommands) {
    if (c.icon < 0) continue;
    QAction* action = toolBar_->addAction(LoadSkinIcon(c.icon), QString());
    lang::SetCmdId(action, c.id);
    if (c.id == 32951) connect(action, &QAction::triggered, this, [this] { OnAbout(); });
  }
  return toolBar_ != nullptr;
}

void CMainFrame::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainFrame::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Devices that the search tool handed over, or that a message announces;
  // none of these reach the frame from another program.
  if (msg == WM_SEARCH_HANDOVER) {
    if (searchListener_) adder_->AddHandedOver(searchListener_->TakeRecords());
    return;
  }
  if (adder_->OnMessage(msg, wParam, lParam)) return;
  // WM_DEVICE_STATUS (11024 + device ID): the panes that show device
  // states come with their parts; a notification of a device that is gone
  // is dropped.
  if (msg >= WM_DEVICE_STATUS_BASE) {
    CIDevice* device = devices_.GetDevice(msg - WM_DEVICE_STATUS_BASE);
    if (!device) return;
    ListDeviceStatus(device, wParam, lParam);
  }
}

}  // namespace vimra
