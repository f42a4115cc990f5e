// The device commands of the players' bars and context menu: recording,
// snapshot, sound, talk and alarm output. Turning a device's sound and talk
// off belongs to stopping and restarting its live view and is here; the
// rest of the commands comes with the pane commands part of the client,
// which fills the functions marked below.
#include "CIDevice.h"
#include "CVideoPane.h"
#include "UserRight.h"

namespace vimra {

int CVideoPane::PaneSoundOff(CIDevice* device) {
  if (!CheckUserRight(RightAudioTalk, 1)) return 0;
  if (!device || device != soundDevice_) return 0;
  if (!device->OpenAudio(0)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->SetSoundButton(false);
  soundDevice_ = nullptr;
  return 1;
}

int CVideoPane::PaneTalkOff(CIDevice* device) {
  if (!device || device != talkDevice_) return 0;
  if (!device->OpenTalk(0)) return 0;
  if (CVideoPlayer* p = FindPlayerOfDevice(device)) p->Bar()->Button(4).SetState(false);
  talkDevice_ = nullptr;
  return 1;
}

// ---- waiting for the pane commands part
void CVideoPane::SetPaneRecord(CIDevice*, bool, bool) {}
void CVideoPane::RecordToggle(CIDevice*, bool) {}
void CVideoPane::SnapshotDevice(CIDevice*) {}
int CVideoPane::PaneSoundOn(CIDevice*) { return 0; }
int CVideoPane::PaneTalkOn(CIDevice*) { return 0; }
void CVideoPane::AlarmOutputRequest(bool) {}

}  // namespace vimra
