// The electronic map in the frame: the map store (client/emap) with the map
// tree in bar 50001 and the map view in the main view's tabs. The store
// reaches the windows, the message boxes and the operation log through
// StoreHost; the view reaches the devices, the pop-up players and the
// pop-out window through ViewHost. The tree's requests come in as sent
// messages (OnMapMessage).
//
// Threads: the user-interface thread only (the alarm worker reaches the map
// by posting WM_ALARM_EMAP, CMainFrame_Alarms.cpp).
#include "AppMessage.h"
#include "CElectroMapView.h"
#include "CGuiTabWnd.h"
#include "CMainFrame.h"
#include "CMapTree.h"
#include "COV_SentinelApp.h"
#include "CPopWndPane.h"
#include "Clock.h"
#include "MapStore.h"
#include "PopupPlayers.h"

namespace vimra {

namespace {

void LogOperation(CMainFrame& frame, const std::string& operation, const std::string& detail) {
  frame.AddOperationLog({NowSeconds(), theApp.m_strCurUser, operation, detail});
}

}  // namespace

class CMainFrame::EmapParts : public emap::IMapStoreHost, public emap::IMapViewHost {
 public:
  explicit EmapParts(CMainFrame& frame) : frame_(frame), store(*this) {}
  ~EmapParts() override { store.FreeMaps(); }

  // ---- IMapStoreHost
  void ShowMessage(const std::string& text) override { AppMessageBox(text); }
  void LogOperation(const std::string& operation, const std::string& detail) override {
    vimra::LogOperation(frame_, operation, detail);
  }
  void TreeInsert(emap::EMapRecord* map, emap::EMapRecord* parent, bool select) override {
    if (tree) tree->InsertMap(map, parent, select);
  }
  void TreeRemove(emap::EMapRecord* map) override {
    if (tree) tree->RemoveMap(map);
  }
  void ShowMap(emap::EMapRecord* map, bool onlyIfNotShown, bool keepIconsInside) override {
    if (view) view->ShowMap(map, onlyIfNotShown, keepIconsInside);
  }
  void LoadMapIcons(emap::EMapRecord* map) override {
    if (view) view->LoadMapIcons(map);
  }
  void ForgetMap(emap::EMapRecord* map) override {
    if (view) view->ForgetMap(map);
  }

  // ---- IMapViewHost
  emap::EMapRecord* FindMapOfDevice(uint32_t deviceId) override { return store.FindMapOfDevice(deviceId); }
  CIDevice* GetDevice(uint32_t deviceId) override { return frame_.GetDevice(deviceId); }
  std::string GetDeviceName(uint32_t deviceId) override { return frame_.Devices().GetDeviceName(deviceId); }
  QWidget* DevicePopup(uint32_t deviceId) override { return frame_.ShowDevicePopup(deviceId, 0); }
  void EnterFullScreen(QWidget* window) override {
    // Taking the view out of its tab moves it into the pop-out window
    // (WM_TAB_POPOUT), which then covers the screen.
    if (CGuiTabWnd* tabs = frame_.MainViewTabs()) tabs->RemoveTab(window);
    if (CPopWndPane* pop = frame_.PopOutWindow()) pop->FullScreenOn();
  }
  void LeaveFullScreen(QWidget*) override {
    // The pop-out window gives the view back to its tab (WM_POPPANE_CLOSED).
    if (CPopWndPane* pop = frame_.PopOutWindow()) pop->FullScreenOff();
    frame_.RepaintMainWindow();
  }

  CMainFrame& frame_;
  emap::MapStore store;
  emap::CMapTree* tree = nullptr;
  emap::CElectroMapView* view = nullptr;
};

void CMainFrame::EmapPartsDeleter::operator()(EmapParts* parts) const { delete parts; }

emap::MapStore& CMainFrame::Maps() {
  if (!emap_) emap_.reset(new EmapParts(*this));
  return emap_->store;
}

emap::CMapTree* CMainFrame::MapTreeCtrl() const { return emap_ ? emap_->tree : nullptr; }

emap::CElectroMapView* CMainFrame::MapView() const { return emap_ ? emap_->view : nullptr; }

QWidget* CMainFrame::CreateMapTree() {
  Maps();
  auto* tree = new emap::CMapTree(this);
  tree->setObjectName("CMapTree");
  tree->SetSender(
      [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) { return OnMapMessage(msg, wParam, lParam); });
  emap_->tree = tree;
  return tree;
}

QWidget* CMainFrame::CreateMapView() {
  Maps();
  auto* view = new emap::CElectroMapView(*emap_, this);
  view->setObjectName("CElectroMapView");
  emap_->view = view;
  return view;
}

void CMainFrame::LoadMaps() { Maps().LoadMaps(); }

void CMainFrame::BuildMapTree() { Maps().BuildMapTree(); }

intptr_t CMainFrame::OnMapMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  const auto mapId = static_cast<uint32_t>(wParam);
  // The texts are the sender's, alive for this call.
  const auto* text = reinterpret_cast<const std::string*>(lParam);
  switch (msg) {
    case emap::WM_MAP_ADD: return text ? Maps().OnMapAdd(mapId, *text) : 0;
    case emap::WM_MAP_DELETE: return Maps().OnMapDelete(mapId);
    case emap::WM_MAP_RELOAD: return text ? Maps().OnMapReload(mapId, *text) : 0;
    case emap::WM_MAP_RENAME: return text ? Maps().OnMapRename(mapId, *text) : 0;
    case emap::WM_MAP_SELECT: return Maps().OnMapSelect(mapId);
  }
  return 0;
}

emap::EMapRecord* CMainFrame::FindMapOfDevice(uint32_t deviceId) { return Maps().FindMapOfDevice(deviceId); }

void CMainFrame::DeleteMapIconsOfDevice(uint32_t deviceId) { Maps().DeleteMapIconsOfDevice(deviceId); }

void CMainFrame::FreeMaps() {
  if (emap_) emap_->store.FreeMaps();
}

bool CMainFrame::ShownMap(uint32_t* id, uint32_t* state) const {
  const emap::EMapRecord* map = MapView() ? MapView()->CurrentMap() : nullptr;
  if (!map) return false;
  *id = map->id;
  *state = map->state;
  return true;
}

}  // namespace vimra
