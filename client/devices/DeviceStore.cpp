// The device store: table Device and the main frame's device map.
//
// Threads: user-interface thread only; the system database connection is
// that thread's. The application object's device lock guards the map while
// entries are added or erased (the only lock taken here).
#include "DeviceStore.h"

#include <algorithm>
#include <type_traits>

#include "Clock.h"
#include "Database.h"
#include "LangPack.h"
#include "Trace.h"

namespace vimra {

namespace {

constexpr char kModule[] = "devices";

// Which statements a column takes part in.
enum ColumnUse : unsigned {
  kInsert = 1,        // insert of a new device
  kUpdate = 2,        // update of a device's row by ID
  kServerShared = 4,  // update of a video server's channel rows by ParentID
};

// One column of table Device: how it is written from a device's getter and
// read into a settings record. A null field leaves the record's default.
struct DeviceColumn {
  const char* name;
  unsigned use;
  db::SqlParam (*get)(const CIDevice&);
  void (*read)(DeviceInfo&, const db::FieldValue&);
};

#define VIMRA_INT_COLUMN(column, use, getter, field)                                                         \
  DeviceColumn {                                                                                             \
    column, use, [](const CIDevice& d) -> db::SqlParam { return d.getter; },                                 \
        [](DeviceInfo& info, const db::FieldValue& v) {                                                      \
          if (!v.IsNull()) info.field = static_cast<std::remove_cvref_t<decltype(info.field)>>(v.AsInt32()); \
        }                                                                                                    \
  }
#define VIMRA_TEXT_COLUMN(column, use, getter, field)                                       \
  DeviceColumn {                                                                            \
    column, use, [](const CIDevice& d) -> db::SqlParam { return d.getter; },                \
        [](DeviceInfo& info, const db::FieldValue& v) { info.field = db::GetFieldText(v); } \
  }

// The group store owns ParentGroupID and GroupSeq: a device's save never
// writes them, so it cannot undo a group change. A new device's row holds
// every other setting it was made with, so it comes back the same after a
// restart without waiting for its first save.
const DeviceColumn kColumns[] = {
    VIMRA_INT_COLUMN("ID", kInsert, GetID(), ID),
    VIMRA_INT_COLUMN("Type", kInsert, GetType(), Type),
    VIMRA_INT_COLUMN("ParentID", kInsert, GetParentID(), ParentID),
    VIMRA_INT_COLUMN("ChannelNum", kInsert | kUpdate, GetChannelNum(), ChannelNum),
    VIMRA_INT_COLUMN("ChannelCount", kInsert, GetChannelCount(), ChannelCount),
    VIMRA_INT_COLUMN("HostType", kInsert | kUpdate, GetHostType(), HostType),
    VIMRA_INT_COLUMN("TransSvrHostType", kInsert | kUpdate | kServerShared, GetTransSvrHostType(), TransSvrHostType),
    VIMRA_INT_COLUMN("Protocol", kInsert | kUpdate, GetProtocol(), Protocol),
    VIMRA_INT_COLUMN("RecScheduleID", kInsert | kUpdate, GetRecScheduleID(), RecScheduleID),
    VIMRA_INT_COLUMN("TriggerID_md", kInsert | kUpdate, GetTriggerID(kAlarmKindMotion), TriggerID[kAlarmKindMotion]),
    VIMRA_INT_COLUMN("TriggerID_input", kInsert | kUpdate, GetTriggerID(kAlarmKindInput), TriggerID[kAlarmKindInput]),
    VIMRA_INT_COLUMN("ParentGroupID", 0, GetParentGroupID(), ParentGroupID),
    VIMRA_INT_COLUMN("GroupSeq", 0, GetGroupSeq(), GroupSeq),
    VIMRA_INT_COLUMN("ParentRegionID", kInsert | kUpdate, GetParentRegionID(), ParentRegionID),
    VIMRA_INT_COLUMN("HttpPort", kInsert | kUpdate | kServerShared, GetHttpPort(), HttpPort),
    VIMRA_INT_COLUMN("RtspPort", kInsert | kUpdate | kServerShared, GetRtspPort(), RtspPort),
    VIMRA_INT_COLUMN("PlayStreamMode", kInsert | kUpdate, GetPlayStreamMode(), PlayStreamMode),
    VIMRA_INT_COLUMN("RecStreamMode", kInsert | kUpdate, GetRecStreamMode(), RecStreamMode),
    VIMRA_INT_COLUMN("BackgroundRecord", kInsert | kUpdate, GetBackgroundRecord(), BackgroundRecord),
    VIMRA_INT_COLUMN("TransType", kInsert | kUpdate | kServerShared, GetTransType(), TransType),
    VIMRA_INT_COLUMN("TransSvrPort", kInsert | kUpdate | kServerShared, GetTransSvrPort(), TransSvrPort),
    VIMRA_TEXT_COLUMN("Name", kInsert | kUpdate, GetName(), Name),
    VIMRA_TEXT_COLUMN("Host", kInsert | kUpdate | kServerShared, GetHost(), Host),
    VIMRA_TEXT_COLUMN("Describe", kInsert | kUpdate, GetDescription(), Describe),
    VIMRA_TEXT_COLUMN("User", kInsert | kUpdate | kServerShared, GetUser(), User),
    VIMRA_TEXT_COLUMN("Password", kInsert | kUpdate | kServerShared, GetPassword(), Password),
    VIMRA_TEXT_COLUMN("TransSvrHost", kInsert | kUpdate | kServerShared, GetTransSvrHost(), TransSvrHost),
};

#undef VIMRA_INT_COLUMN
#undef VIMRA_TEXT_COLUMN

// "[A], [B], ..." and "[A] = ?, [B] = ?, ..." of the columns of one use,
// with the values of a device's getters in the same order.
struct ColumnList {
  std::string names;
  std::string assignments;
  db::SqlParams values;
};

ColumnList ColumnsFor(unsigned use, const CIDevice& device) {
  ColumnList list;
  for (const DeviceColumn& c : kColumns) {
    if (!(c.use & use)) continue;
    if (!list.names.empty()) {
      list.names += ", ";
      list.assignments += ", ";
    }
    list.names += std::string("[") + c.name + "]";
    list.assignments += std::string("[") + c.name + "] = ?";
    list.values.push_back(c.get(device));
  }
  return list;
}

int InsertRow(const CIDevice& device) {
  ColumnList list = ColumnsFor(kInsert, device);
  std::string marks;
  for (size_t i = 0; i < list.values.size(); ++i) marks += i ? ", ?" : "?";
  return db::ExecSql(db::SystemDb(), "INSERT INTO [Device] (" + list.names + ") VALUES (" + marks + ")", list.values);
}

// Runs `body` inside one transaction of the system database: all of its
// statements stay, or none.
template <typename Body>
int InTransaction(Body body) {
  db::Connection& c = db::SystemDb();
  if (!db::ExecSql(c, "BEGIN")) return 0;
  if (body() && db::ExecSql(c, "COMMIT")) return 1;
  db::ExecSql(c, "ROLLBACK");
  return 0;
}

std::unique_ptr<CIDevice> BuildDevice(const DeviceInfo& info) {
  switch (info.Type) {
    case kTypeDvs: return std::make_unique<CDVS>(info);
    case kTypeChannel: return std::make_unique<CChannel>(info);
    case kTypeIpCamera: return std::make_unique<CIPCamera>(info);
    default: return nullptr;
  }
}

bool IsServer(const CIDevice* device) { return device->GetType() == kTypeDvs; }

}  // namespace

std::vector<CIDevice*> ChannelsOf(const CIDevice* server) {
  std::vector<CIDevice*> out;
  const int count = std::min(server->GetChannelCount(), 4);
  for (int i = 0; i < count; ++i)
    if (CIDevice* ch = server->GetChannel(i)) out.push_back(ch);
  return out;
}

DeviceStore::DeviceStore(IMainFrame& frame, COV_SentinelApp& app) : frame_(frame), app_(app) {}

DeviceStore::~DeviceStore() { ClearDevices(); }

uint32_t DeviceStore::TakeDeviceId() {
  if (idCounter_ >= UINT32_MAX / 10) return 0;
  return ++idCounter_ * 10;
}

void DeviceStore::LoadDevices() {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Device] ORDER BY [ID] ASC")) {
    frame_.ShowMessage(lang::GetLangString(235));
    return;
  }
  CIDevice* lastServer = nullptr;
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    DeviceInfo info;
    for (const DeviceColumn& c : kColumns) c.read(info, rs.Field(c.name));
    idCounter_ = std::max(idCounter_, info.ID / 10);
    // A repeated ID is passed over before it can become anyone's channel
    // or the server that later channels attach to.
    if (devices_.count(info.ID)) continue;
    std::unique_ptr<CIDevice> device = BuildDevice(info);
    if (!device) continue;
    if (info.Type == kTypeDvs) {
      lastServer = device.get();
    } else if (info.Type == kTypeChannel && lastServer) {
      lastServer->AddChannel(device.get(), -1);
      device->SetParent(lastServer);
    }
    devices_.emplace(info.ID, std::move(device));
  }
}

void DeviceStore::ClearDevices() {
  std::lock_guard<std::mutex> lock(app_.m_DeviceLock);
  devices_.clear();
}

int DeviceStore::InsertDevice(CIDevice* device) {
  if (!device) return 0;
  std::vector<CIDevice*> all{device};
  if (IsServer(device))
    for (CIDevice* ch : ChannelsOf(device)) all.push_back(ch);
  // An ID the map already holds would leave two objects under one entry.
  for (CIDevice* d : all)
    if (devices_.count(d->GetID())) return 0;

  // A video server is stored with all its channels or not at all.
  const int stored = InTransaction([&] {
    for (CIDevice* d : all)
      if (!InsertRow(*d)) return false;
    return true;
  });
  if (!stored) return 0;

  {
    std::lock_guard<std::mutex> lock(app_.m_DeviceLock);
    for (CIDevice* d : all) devices_[d->GetID()].reset(d);
  }
  frame_.TreeAddDevice(device);
  frame_.ListAddDevice(device);
  LogOperation(154, device->GetTypeName() + " " + device->GetName());
  return 1;
}

void DeviceStore::UpdateDevice(CIDevice* device) {
  if (!device) return;
  const uint32_t mask = device->GetChangeMask();
  const uint32_t id = device->GetID();
  frame_.ListUpdateDevice(device, -1, -1);
  if (mask & change::kName) {
    frame_.TreeRenameDevice(device);
    frame_.SetPopupTitle(id, device->GetName());
    if (device->IsViewOpen()) frame_.UpdateDeviceCaption(device);
    const uint32_t member = frame_.FindGroupMember(id);
    if (member != kNoGroupMember) frame_.RenameGroupMember(member, device);
  }

  // What has to connect again: everything when the way to the device or
  // its account changed, else only the stream whose mode changed. A
  // relayed device's host, RTSP port, channel and account go to the relay
  // in the query of every connection, so a camera that moved, or a
  // corrected account, reaches the relay only through a new connection.
  int live = 0;
  int record = 0;
  const uint32_t cameraBits =
      change::kHost | change::kRtspPort | change::kChannelNum | change::kUser | change::kPassword;
  const uint32_t directBits = cameraBits | change::kProtocol;
  const uint32_t relayBits = cameraBits | change::kRelayHost | change::kRelayPort | change::kRelayChannel;
  const uint32_t connectionBits = device->GetTransType() == 0 ? directBits : relayBits;
  if ((mask & change::kTransType) || (mask & connectionBits)) {
    live = record = 1;
  } else {
    record = (mask & change::kRecStreamMode) ? 1 : 0;
    live = (mask & change::kPlayStreamMode) ? 1 : 0;
  }
  // The rows first: a relay running on this program folder finds a moved
  // camera by its row when the new connections ask for it.
  const std::vector<CIDevice*> channels = ChannelsOf(device);
  ColumnList row = ColumnsFor(kUpdate, *device);
  row.values.push_back(id);
  if (!db::ExecSql(db::SystemDb(), "UPDATE [Device] SET " + row.assignments + " WHERE [ID] = ?", row.values))
    VTRACE_WARN(kModule, "device %u: row not updated", id);
  if (IsServer(device) && !channels.empty()) {
    ColumnList shared = ColumnsFor(kServerShared, *device);
    shared.values.push_back(id);
    if (!db::ExecSql(db::SystemDb(), "UPDATE [Device] SET " + shared.assignments + " WHERE [ParentID] = ?",
                     shared.values))
      VTRACE_WARN(kModule, "device %u: channel rows not updated", id);
  }

  if (device->GetChannelCount() == 0) {
    frame_.ReconnectDevice(device, live, record);
  } else {
    for (CIDevice* ch : channels) frame_.ReconnectDevice(ch, live, record);
  }
  LogOperation(155, device->GetTypeName() + " " + device->GetName());
}

void DeviceStore::WithdrawDevice(CIDevice* device) {
  const uint32_t id = device->GetID();
  frame_.RemoveDeviceFromGroups(id);
  frame_.DeleteMapIconsOfDevice(id);
  const int screens = frame_.ScreenCount();
  for (int s = 0; s < screens; ++s) frame_.StopLiveView(s, device);
  frame_.ClosePopupsOfDevice(id);
}

void DeviceStore::DeleteDevice(CIDevice* device, int updateViews) {
  if (!device) return;
  const uint32_t id = device->GetID();
  const std::string what = device->GetTypeName() + " " + device->GetName();

  // Every channel whose server this is goes with it, also one that found
  // no place in the server (a fifth channel row): it would otherwise keep
  // pointing at a deleted server.
  std::vector<CIDevice*> channels = ChannelsOf(device);
  for (auto& [chId, ch] : devices_)
    if (ch && ch->GetParent() == device && std::find(channels.begin(), channels.end(), ch.get()) == channels.end())
      channels.push_back(ch.get());

  WithdrawDevice(device);
  if (updateViews) {
    frame_.TreeRemoveDevice(device);
    frame_.ListRemoveDevice(device);
  }
  for (CIDevice* ch : channels) WithdrawDevice(ch);

  // One statement: the server's row and its channels' rows go together,
  // also the row of a channel that the load attached by position only.
  std::string sql = "DELETE FROM [Device] WHERE [ParentID] = ? OR [ID] IN (?";
  db::SqlParams ids{id, id};
  for (CIDevice* ch : channels) {
    sql += ", ?";
    ids.push_back(ch->GetID());
  }
  if (!db::ExecSql(db::SystemDb(), sql + ")", ids)) VTRACE_WARN(kModule, "device %u: rows not deleted", id);

  {
    std::lock_guard<std::mutex> lock(app_.m_DeviceLock);
    channels.push_back(device);
    // Erasing an entry deletes its object, which ends its clients.
    for (CIDevice* d : channels) {
      auto it = devices_.find(d->GetID());
      if (it != devices_.end() && it->second.get() == d) devices_.erase(it);
    }
  }
  LogOperation(156, what);
}

CIDevice* DeviceStore::GetDevice(uint32_t id) const {
  auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : it->second.get();
}

std::string DeviceStore::GetDeviceName(uint32_t id) const {
  const CIDevice* d = GetDevice(id);
  return d ? d->GetName() : std::string();
}

int DeviceStore::IsDeviceNameFree(const std::string& name) const {
  for (const auto& [id, d] : devices_)
    if (d && d->GetName() == name) return 0;
  return 1;
}

void DeviceStore::ClearTriggerRefs(int32_t triggerId) {
  static const char* const kStoredColumn[] = {"TriggerID_md", "TriggerID_input"};
  for (const auto& [id, d] : devices_) {
    if (!d || (d->GetType() != kTypeChannel && d->GetType() != kTypeIpCamera)) continue;
    for (int kind = 0; kind < kTriggerSlots; ++kind) {
      if (d->GetTriggerID(kind) != triggerId) continue;
      d->SetTriggerID(kind, 0);
      // The row follows at once: a deleted trigger is gone for good, while
      // the device may never be saved again.
      if (kind <= kAlarmKindInput &&
          !db::ExecSql(db::SystemDb(),
                       std::string("UPDATE [Device] SET [") + kStoredColumn[kind] + "] = 0 WHERE [ID] = ?", {id}))
        VTRACE_WARN(kModule, "device %u: trigger reference not cleared in its row", id);
    }
  }
}

void DeviceStore::ClearScheduleRefs(int32_t scheduleId) {
  for (const auto& [id, d] : devices_) {
    if (!d || (d->GetType() != kTypeChannel && d->GetType() != kTypeIpCamera)) continue;
    if (d->GetRecScheduleID() != scheduleId) continue;
    d->SetRecScheduleID(0);
    if (!db::ExecSql(db::SystemDb(), "UPDATE [Device] SET [RecScheduleID] = 0 WHERE [ID] = ?", {id}))
      VTRACE_WARN(kModule, "device %u: schedule reference not cleared in its row", id);
  }
}

void DeviceStore::StopAllRecording() {
  for (const auto& [id, d] : devices_)
    if (d && d->IsRecording()) frame_.SetDeviceRecord(d.get(), 0, 0);
}

void DeviceStore::LogOperation(uint32_t operationText, const std::string& what) {
  OperationLogEntry entry;
  entry.time = NowSeconds();
  entry.user = app_.m_strCurUser;
  entry.operation = lang::GetLangString(operationText);
  entry.detail = entry.operation + what;
  frame_.AddOperationLog(entry);
}

}  // namespace vimra
