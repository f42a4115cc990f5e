// The groups in the frame: the group table (GroupStore) and the group tree,
// and the group calls of the device code (find, rename, remove a member).
#include "AppMessage.h"
#include "CGroupTree.h"
#include "CMainFrame.h"
#include "DeviceMessages.h"
#include "GroupStore.h"

namespace vimra {

// What the group tree asks of the frame.
class FrameGroupHost : public IGroupHost {
 public:
  explicit FrameGroupHost(CMainFrame& frame) : frame_(frame) {}
  int PlayModeValue() override { return frame_.PlayModeValue(); }
  int ScreenCount() override { return frame_.ScreenCount(); }
  std::string GetDeviceName(uint32_t id) override { return frame_.Devices().GetDeviceName(id); }
  void SaveGroup(int group, int settingsOnly) override { frame_.SaveGroup(group, settingsOnly); }
  // The frame has no answer to WM_PLAY_GROUP: the request goes through its
  // message handling and has no effect there.
  void PlayGroup(int group) override { frame_.WindowProc(WM_PLAY_GROUP, static_cast<uintptr_t>(group), 0); }
  void GotoPatrolSlot(int value, int move) override { frame_.GotoPatrolSlot(value, move); }
  void AddOperationLog(const OperationLogEntry& entry) override { frame_.AddOperationLog(entry); }

 private:
  CMainFrame& frame_;
};

QWidget* CMainFrame::CreateGroupTree() {
  groups_ = std::make_unique<GroupStore>([](const std::string& text) { AppMessageBox(text); });
  groupHost_ = std::make_unique<FrameGroupHost>(*this);
  groupTreeCtrl_ = new CGroupTree(
      *groups_, *groupHost_, [this](uint32_t id) { return devices_.GetDevice(id); }, this);
  return groupTreeCtrl_;
}

void CMainFrame::LoadGroups() {
  if (groups_) groups_->LoadGroups();
}

void CMainFrame::SaveGroup(int group, int settingsOnly) {
  if (groups_) groups_->SaveGroup(group, settingsOnly);
}

void CMainFrame::ClearGroupTree() {
  if (groupTreeCtrl_) groupTreeCtrl_->clear();
}

void CMainFrame::FillGroupTree() {
  if (!groupTreeCtrl_) return;
  groupTreeCtrl_->clear();
  groupTreeCtrl_->FillGroupTree();
}

uint32_t CMainFrame::FindGroupMember(uint32_t deviceId) {
  return groups_ ? groups_->FindGroupMember(deviceId) : kNoGroupMember;
}

void CMainFrame::RenameGroupMember(uint32_t groupMember, CIDevice* device) {
  if (groupTreeCtrl_ && device)
    groupTreeCtrl_->SetMemberText(static_cast<int>(groupMember >> 8), static_cast<int>(groupMember & 0xFF),
                                  device->GetName());
}

int CMainFrame::RemoveDeviceFromGroups(uint32_t deviceId) {
  if (!groups_) return 0;
  const auto found = groups_->FindMember(deviceId);
  if (!found) return 0;
  groups_->RemoveMember(found->first, found->second);
  if (groupTreeCtrl_) groupTreeCtrl_->RemoveMemberItem(found->first, found->second);
  return 1;
}

}  // namespace vimra
