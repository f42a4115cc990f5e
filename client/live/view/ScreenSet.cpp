/*
 * Keeps one pane per screen: screen 0's pane stays where its owner puts it, while each further
 * screen's pane sits in its own frameless top-level container placed on that screen's monitor.
 * Most operations walk screens 0 to count - 1 and hand the device to each existing pane. The set
 * also saves the panes' layouts and each device's live view and manual recording into config.ini
 * and restores them from there.
 */
#include "ScreenSet.h"

#include <algorithm>
#include <cstdlib>

#include "AppMessage.h"
#include "CIDevice.h"
#include "CVideoPane.h"
#include "ILiveViewHost.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {

namespace {

std::string ConfigIni() { return GetAppDir() + "config.ini"; }

QRect RectOf(const MonitorEntry& e) { return QRect(e.left, e.top, e.right - e.left, e.bottom - e.top); }

}  // namespace

CVideoPaneContainer::CVideoPaneContainer(QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("CVideoPaneContainer");
  hide();
}

void CVideoPaneContainer::resizeEvent(QResizeEvent*) {
  // The pane it carries keeps covering it.
  for (QObject* child : children())
    if (auto* pane = dynamic_cast<CVideoPane*>(child)) pane->setGeometry(rect());
}

ScreenSet::ScreenSet(ILiveViewHost* host) : host_(host) {
  // Replaceable factories; CreateScreens calls them only for panes and containers that do not
  // exist yet.
  makePane = [this] { return new CVideoPane(host_); };
  makeHost = [] { return new CVideoPaneContainer(nullptr); };
}

ScreenSet::~ScreenSet() { DestroyScreens(); }

int ScreenSet::CreateScreens(const MonitorEntries& entries, int n) {
  // Refused while more than one screen exists, so a new set-up needs DestroyExtraScreens first;
  // count is set before any pane is made.
  if (count > 1) return 0;
  n = std::clamp(n, 0, kMaxMonitors);
  count = n;
  for (int i = 0; i < n; ++i) monitors[i] = entries[i];
  for (int i = 0; i < n; ++i) {
    if (!panes[i]) {
      panes[i] = makePane();
      if (!panes[i]) return 0;
    }
    // Screen 0's pane gets no container and keeps its parent and geometry; screen i uses container
    // i - 1, sized to monitor i, with the pane filling it from (0, 0).
    if (i >= 1) {
      if (!hosts[i - 1]) {
        hosts[i - 1] = makeHost();
        if (!hosts[i - 1]) return 0;
      }
      CVideoPaneContainer* h = hosts[i - 1];
      const QRect r = RectOf(monitors[i]);
      h->setGeometry(r);
      panes[i]->setParent(h);
      panes[i]->setGeometry(0, 0, r.width(), r.height());
      panes[i]->show();
      h->show();
    }
    panes[i]->SetScreen(i);
  }
  // Stored as the proposal the monitor dialog reads next time; not reached when a factory gives
  // null.
  WritePrivateProfileString("MONITOR", "ShowMonitors", std::to_string(n).c_str(), ConfigIni().c_str());
  return 1;
}

void ScreenSet::DestroyScreen(int i) {
  delete panes[i];
  panes[i] = nullptr;
  if (i >= 1) {
    delete hosts[i - 1];
    hosts[i - 1] = nullptr;
  }
}

int ScreenSet::DestroyScreens() {
  for (int i = 0; i < count; ++i) DestroyScreen(i);
  count = 0;
  return 1;
}

int ScreenSet::DestroyExtraScreens() {
  // Starts at 1, so screen 0's pane survives.
  for (int i = 1; i < count; ++i) DestroyScreen(i);
  // Without screens (a cancelled set-up) there is no screen 0 to keep.
  count = std::min(count, 1);
  return 1;
}

void ScreenSet::TranslateScreens() {
  for (CVideoPane* pane : panes)
    if (pane) lang::TranslateDialog(pane, 160);
}

void ScreenSet::ReturnPaneToHost(int screen) {
  // Screen 0 and screens without a pane or a container are left alone.
  if (screen < 1 || screen >= kMaxMonitors || !panes[screen] || !hosts[screen - 1]) return;
  const QRect r = RectOf(monitors[screen]);
  panes[screen]->setParent(hosts[screen - 1]);
  panes[screen]->setGeometry(0, 0, r.width(), r.height());
  panes[screen]->show();
}

CVideoPlayer* ScreenSet::FindDevicePlayer(CIDevice* device) const {
  if (!device) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!panes[i]) continue;
    if (CVideoPlayer* p = panes[i]->FindPlayerOfDevice(device)) return p;
  }
  return nullptr;
}

// Only the player FindPlayerOfDevice gives for each pane gets the new name.
void ScreenSet::UpdateDeviceCaption(CIDevice* device) {
  if (!device) return;
  for (int i = 0; i < count; ++i)
    if (CVideoPlayer* p = panes[i] ? panes[i]->FindPlayerOfDevice(device) : nullptr)
      p->Bar()->SetText(QString::fromStdString(device->GetName()));
}

void ScreenSet::StopDeviceView(CIDevice* device) {
  for (int i = 0; i < count; ++i)
    if (panes[i]) panes[i]->StopLiveView(device);
}

void ScreenSet::SetDeviceRecord(CIDevice* device, bool on, bool silent) {
  for (int i = 0; i < count; ++i) {
    if (!panes[i]) continue;
    panes[i]->SetPaneRecord(device, on, silent);
    // The bar is refreshed after the pane changes the recording, so its record button shows the
    // new state.
    if (CVideoPlayer* p = panes[i]->FindPlayerOfDevice(device)) p->UpdatePlayerBar();
  }
}

void ScreenSet::EndDeviceTalk(CIDevice* device) {
  for (int i = 0; i < count; ++i)
    if (panes[i] && panes[i]->TalkDevice() == device) panes[i]->PaneTalkOff(device);
  // Talk that no pane holds still ends.
  if (device->IsTalking()) device->OpenTalk(0);
}

void ScreenSet::ReconnectDevice(CIDevice* device, bool view, bool rec) {
  if (!device) return;
  // Both asked: the way to the device or its account changed. A client
  // that went on would keep using the old ones (a corrected password would
  // never reach it), so every stream the device runs starts again.
  if (view && rec) {
    RenewDeviceStreams(device);
    return;
  }
  // A request to restart the recording of a device that records nothing becomes false, and
  // likewise for the view, so panes restart only what is running.
  rec = rec && device->IsRecording();
  view = view && device->IsViewOpen();
  for (int i = 0; i < count; ++i)
    if (panes[i]) panes[i]->RestartDeviceInPane(device, view, rec);
}

void ScreenSet::RenewDeviceStreams(CIDevice* device) {
  const bool viewing = device->IsViewOpen() != 0;
  const bool recording = device->IsRecording() != 0;
  // Without a view or a recording the device runs no client.
  if (!viewing && !recording) return;
  device->Disconnect(0);
  device->Disconnect(1);
  // Each pane renews its own players of the device once both disconnects are done.
  if (viewing)
    for (int i = 0; i < count; ++i)
      if (panes[i]) panes[i]->RenewDeviceInPane(device);
  // The recording goes on in a new file. This is the system carrying on
  // what ran, not the user's command: no record right is asked, so a
  // scheduled recording of a user without it goes on too.
  if (recording) SetDeviceRecord(device, true, true);
}

// A pane whose record button takes the device handles the command, and the first such pane ends
// the search; otherwise screen 0's pane changes the recording directly.
void ScreenSet::DeviceRecordCommand(CIDevice* device, int command) {
  for (int i = 0; i < count; ++i)
    if (panes[i] && panes[i]->PressRecordButton(device)) return;
  if (count < 1 || !panes[0] || !device) return;
  // A device under a schedule is refused with language text 226; command 0 starts, 1 and 2 stop,
  // any other value does nothing.
  if (device->GetRecScheduleID() != 0 && device->IsScheduleRecord()) {
    AppMessageBox(lang::GetLangString(226));
    return;
  }
  if (command == 0)
    panes[0]->SetPaneRecord(device, true, false);
  else if (command == 1 || command == 2)
    panes[0]->SetPaneRecord(device, false, false);
}

std::string ScreenSet::AlarmRecordPath(CIDevice* device) {
  // Empty without screen 0's pane or without a file-name builder.
  if (count < 1 || !panes[0] || !buildRecordFileName) return std::string();
  return buildRecordFileName(device, true);
}

void ScreenSet::StartPatrolAll() {
  for (int i = 0; i < count; ++i)
    if (panes[i]) host_->StartPatrol(panes[i]);
}

void ScreenSet::StopPatrolAll() {
  for (int i = 0; i < count; ++i) {
    CVideoPane* pane = panes[i];
    if (!pane) continue;
    pane->KillPatrolTimer();
    // patrolSlot is kept and only its mark in the group tree is cleared, so ResumePatrolTimers can
    // set the timer for that slot again.
    if (pane->patrolSlot >= 0) host_->SetGroupItemImage(pane->Screen(), pane->patrolSlot, 0);
  }
}

void ScreenSet::ResumePatrolTimers() {
  for (int i = 0; i < count; ++i) {
    CVideoPane* pane = panes[i];
    // Only panes on a slot from 0 to 9 get a timer, with that slot's dwell.
    if (pane && pane->patrolSlot >= 0 && pane->patrolSlot <= 9)
      pane->SetPatrolTimer(host_->PatrolDwellMs(pane->Screen(), pane->patrolSlot));
  }
}

void ScreenSet::KillPatrolTimers() {
  for (int i = 0; i < count; ++i)
    if (panes[i]) panes[i]->KillPatrolTimer();
}

void ScreenSet::SaveDisplay(const DeviceMap* devices) {
  if (!devices) return;
  const std::string ini = ConfigIni();
  for (int i = 0; i < count; ++i) {
    if (!panes[i]) continue;
    WritePrivateProfileString("DISPLAY", ("Layout" + std::to_string(i)).c_str(),
                              std::to_string(panes[i]->PaneCount()).c_str(), ini.c_str());
  }
  // Sections are numbered in map order and a null device still uses up its number, so sections 1
  // to the map's size line up with what RestoreDisplay reads.
  int n = 1;
  for (const auto& [id, device] : *devices) {
    const std::string section = "Device " + std::to_string(n++);
    if (!device) continue;
    WritePrivateProfileString(section.c_str(), "ID", std::to_string(device->GetID()).c_str(), ini.c_str());
    const std::string view = std::to_string(device->GetViewTag());
    // The view tag is what RestoreDisplay reads back as the screen index; a closed view, or a
    // recording that is scheduled or off, passes a null value instead of text.
    WritePrivateProfileString(section.c_str(), "Live view", device->IsViewOpen() ? view.c_str() : nullptr, ini.c_str());
    const bool manual = device->IsRecording() && device->GetRecScheduleID() == 0;
    WritePrivateProfileString(section.c_str(), "Manual record", manual ? "1" : nullptr, ini.c_str());
  }
}

void ScreenSet::RestoreDisplay(const DeviceMap* devices) {
  if (!devices) return;
  const std::string ini = ConfigIni();
  for (int i = 0; i < count; ++i) {
    if (!panes[i]) continue;
    // A missing key gives 9 panes.
    int layout = GetPrivateProfileInt("DISPLAY", ("Layout" + std::to_string(i)).c_str(), 9, ini.c_str());
    // Only a hand-edited file holds a count outside the grid's range.
    if (layout < 1 || layout > 36) layout = 9;
    panes[i]->SetLayout(layout);
  }
  const int entries = static_cast<int>(devices->size());
  for (int n = 1; n <= entries; ++n) {
    const std::string section = "Device " + std::to_string(n);
    // Sections are matched to devices by their saved ID, not their number; an unknown ID or a null
    // device is skipped.
    const std::string idText = ProfileString(ini, section, "ID", "0");
    const auto id = static_cast<uint32_t>(std::strtoul(idText.c_str(), nullptr, 10));
    auto it = devices->find(id);
    if (it == devices->end() || !it->second) continue;
    CIDevice* device = it->second.get();
    const int screen = GetPrivateProfileInt(section.c_str(), "Live view", -1, ini.c_str());
    // A saved screen outside 0 to count - 1, such as the default -1, opens nothing; a manual
    // recording starts again through SetDeviceRecord with silent set, as RenewDeviceStreams does.
    if (screen >= 0 && screen < count && panes[screen]) panes[screen]->ShowInFreePlayer(device);
    if (GetPrivateProfileInt(section.c_str(), "Manual record", 0, ini.c_str()) != 0)
      SetDeviceRecord(device, true, true);
  }
}

}  // namespace vimra
