/*
 * Owns every map record in maps_ and keeps table EMapInfo, the pictures in the maps folder and the
 * icon rows of EMapElementInfo in step with them. The tree's requests arrive as OnMapAdd,
 * OnMapReload, OnMapRename, OnMapSelect and OnMapDelete, each answering 1 on success and 0
 * otherwise, and changes reach the view and tree through IMapStoreHost. BuildMapTree gives items
 * to the records LoadMaps read. Deletion walks a map's subtree and calls ForgetMap on each record
 * before it is freed, and FreeMaps does the same for all.
 */
#include "MapStore.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Clock.h"
#include "Database.h"
#include "LangPack.h"
#include "MapRules.h"
#include "Profile.h"
#include "Util.h"

namespace vimra::emap {

namespace fs = std::filesystem;

namespace {

// Only a plain name gives a path; the error code keeps a missing file from throwing, and errors
// are ignored.
void RemovePicture(const std::string& orgName) {
  const std::string path = MapPicturePath(orgName);
  std::error_code ec;
  if (!path.empty()) fs::remove(path, ec);
}

}  // namespace

// The device id becomes LinkObjID and the map id ParentMapID.
EMapElementRecord MapIcon::ToRecord() const {
  EMapElementRecord r;
  r.CX = x;
  r.CY = y;
  r.IconType = iconType;
  r.ParentMapID = mapId;
  r.LinkObjID = deviceId;
  r.Is_ShowName = showName;
  r.TextRGB = labelColor;
  r.IocnName = label;
  r.Describe = description;
  return r;
}

// ---- icon rows ------------------------------------------------------------------------

bool ReadIconRows(uint32_t mapId, std::vector<EMapElementRecord>* rows) {
  db::Recordset rs;
  // Found rows are appended to rows, which is not cleared; a failed open appends nothing and
  // answers false.
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [EMapElementInfo] WHERE [ParentMapID] = ?", {mapId}))
    return false;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    EMapElementRecord r;
    r.IconType = rs.Field("IconType").AsUInt32();
    r.ParentMapID = rs.Field("ParentMapID").AsUInt32();
    r.IocnName = rs.Text("IocnName");
    r.Describe = rs.Text("Describe");
    r.LinkObjID = rs.Field("LinkObjID").AsUInt32();
    r.TextRGB = rs.Field("TextRGB").AsUInt32();
    // The flag is read as a 32-bit integer and narrowed to 16 bits.
    r.Is_ShowName = static_cast<int16_t>(rs.Field("Is_ShowName").AsInt32());
    r.CX = rs.Int("CX");
    r.CY = rs.Int("CY");
    rows->push_back(std::move(r));
  }
  return true;
}

int InsertIconRow(const EMapElementRecord& r) {
  return db::ExecSql(
      db::SystemDb(),
      "INSERT INTO [EMapElementInfo] ([IconType], [ParentMapID], [LinkObjID], [TextRGB], [Is_ShowName], "
      "[CX], [CY], [IocnName], [Describe]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {r.IconType, r.ParentMapID, r.LinkObjID, r.TextRGB, r.Is_ShowName, r.CX, r.CY, r.IocnName, r.Describe});
}

int UpdateIconRow(const EMapElementRecord& r) {
  // Rows are found by LinkObjID, the device id, so ParentMapID is written like any other field.
  return db::ExecSql(db::SystemDb(),
                     "UPDATE [EMapElementInfo] SET [IconType] = ?, [ParentMapID] = ?, [LinkObjID] = ?, [TextRGB] = ?, "
                     "[Is_ShowName] = ?, [CX] = ?, [CY] = ?, [IocnName] = ?, [Describe] = ? WHERE [LinkObjID] = ?",
                     {r.IconType, r.ParentMapID, r.LinkObjID, r.TextRGB, r.Is_ShowName, r.CX, r.CY, r.IocnName,
                      r.Describe, r.LinkObjID});
}

int DeleteIconRowsOfDevice(uint32_t deviceId) {
  // Removes the device's rows on every map.
  return db::ExecSql(db::SystemDb(), "DELETE FROM [EMapElementInfo] WHERE [LinkObjID] = ?", {deviceId});
}

// ---- the store ------------------------------------------------------------------------

MapStore::MapStore(IMapStoreHost& host)
    : tick([] { return TickMs(); }), random([] { return static_cast<uint32_t>(std::rand() % 32768); }), host_(host) {}

MapStore::~MapStore() { FreeMaps(); }

void MapStore::LoadMaps() {
  const std::string ini = GetAppDir() + "config.ini";
  // The map shown last and its state word come from the EMAP section of config.ini; a missing key
  // gives 0.
  const auto showId = static_cast<uint32_t>(GetPrivateProfileInt("EMAP", "show map id", 0, ini.c_str()));
  const auto showState = static_cast<uint32_t>(GetPrivateProfileInt("EMAP", "map state", 0, ini.c_str()));

  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [EMapInfo] ORDER BY [ParentID] ASC")) {
    // A failed query shows text 235 and loads no map.
    host_.ShowMessage(lang::GetLangString(235));
    return;
  }
  EMapRecord* shown = nullptr;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    auto map = std::make_unique<EMapRecord>();
    map->id = rs.Field("ID").AsUInt32();
    map->parentId = rs.Field("ParentID").AsUInt32();
    map->orgName = rs.Text("OrgName");
    map->giveName = rs.Text("GiveName");
    // idCounter_ keeps the highest id read, so OnMapAdd's increment gives an unused one: ids 3, 9
    // and 4 make the next map 10.
    idCounter_ = std::max(idCounter_, map->id);
    if (map->id == showId) shown = map.get();
    maps_.push_back(std::move(map));
    host_.LoadMapIcons(maps_.back().get());
  }
  if (shown) {
    // Only the map shown last takes the saved state word, zoom included, before the view shows it.
    shown->state = showState;
    host_.ShowMap(shown, false, false);
  }
}

std::vector<EMapRecord*> MapStore::TreeChildren(const EMapRecord* parent) const {
  std::vector<EMapRecord*> out;
  const uint32_t parentId = parent ? parent->id : 0;
  // A null parent stands for the top level (parent id 0); a map without a tree item, or naming
  // itself as parent, is never listed.
  for (const auto& m : maps_)
    if (m->treeItem && m->parentId == parentId && m.get() != parent) out.push_back(m.get());
  return out;
}

void MapStore::BuildMapTree() {
  for (const auto& m : maps_) {
    if (m->treeItem) continue;
    EMapRecord* parent = nullptr;
    if (m->parentId != 0) {
      parent = FindMap(m->parentId);
      // A map whose parent is not in the tree gets no item.
      if (!parent || !parent->treeItem || parent == m.get()) continue;
    }
    // One pass in maps_ order: a map whose parent has no item yet at its turn is skipped. The map
    // flagged as shown is selected.
    host_.TreeInsert(m.get(), parent, (m->state & kMapShown) != 0);
  }
}

EMapRecord* MapStore::FindMap(uint32_t id) const {
  // Id 0 means the top level and never names a map.
  if (id == 0) return nullptr;
  for (const auto& m : maps_)
    if (m->id == id) return m.get();
  return nullptr;
}

EMapRecord* MapStore::FindMapOfDevice(uint32_t deviceId) const {
  for (const auto& m : maps_)
    if (m->icons.count(deviceId)) return m.get();
  return nullptr;
}

std::string MapStore::NewPictureName(const std::string& extension) {
  const uint32_t r = random();  // drawn before the tick is read
  return MakePictureName(tick(), r, extension);
}

bool MapStore::CopyMapPicture(const std::string& source, const std::string& newName) {
  const std::string target = MapPicturePath(newName);
  // A name that is not plain gives no path, and nothing is copied.
  if (target.empty()) return false;
  std::error_code ec;
  // The maps folder comes with the installation; one that is missing is
  // made rather than losing the picture.
  fs::create_directories(MapFolder(), ec);
  // With copy_options::none an existing target is an error, so no picture is overwritten; success
  // needs a true return and no error code.
  return fs::copy_file(source, target, fs::copy_options::none, ec) && !ec;
}

int MapStore::OnMapAdd(uint32_t parentId, const std::string& path) {
  EMapRecord* parent = FindMap(parentId);
  const std::string fileName = FileNameOf(path);
  auto map = std::make_unique<EMapRecord>();
  // Each new map takes the next id after the highest one seen.
  map->id = ++idCounter_;
  // An unknown parent id puts the map at the top level.
  map->parentId = parent ? parent->id : 0;
  map->giveName = StemOf(fileName);
  // Example: "floor1.jpg" gives the display name "floor1" and a new picture name of two
  // hexadecimal numbers with ".jpg".
  map->orgName = NewPictureName(ExtensionOf(fileName));
  if (!db::ExecSql(db::SystemDb(),
                   "INSERT INTO [EMapInfo] ([ID], [ParentID], [OrgName], [GiveName]) VALUES (?, ?, ?, ?)",
                   {map->id, map->parentId, map->orgName, map->giveName})) {
    // A failed insert keeps nothing in memory, copies no picture and answers 0.
    host_.ShowMessage("add map failed!!");
    return 0;
  }
  EMapRecord* added = map.get();
  maps_.push_back(std::move(map));
  // A parent without a tree item puts the new item at the top level.
  host_.TreeInsert(added, parent && parent->treeItem ? parent : nullptr, true);
  // A picture that cannot be copied leaves a map without a picture.
  CopyMapPicture(path, added->orgName);
  host_.ShowMap(added, false, false);
  // The log entry names the chosen file, not the stored picture name.
  host_.LogOperation(lang::GetLangString(154), lang::GetLangString(154) + lang::GetLangString(130) + fileName);
  return 1;
}

int MapStore::OnMapReload(uint32_t mapId, const std::string& path) {
  EMapRecord* map = FindMap(mapId);
  if (!map) return 0;
  const std::string oldName = map->orgName;
  const std::string newName = NewPictureName(ExtensionOf(FileNameOf(path)));
  // The new picture is copied under a fresh name first, so the old one stays in use until the
  // database takes the new name.
  if (!CopyMapPicture(path, newName)) {
    host_.ShowMessage(lang::GetLangString(278));
    return 0;
  }
  if (!db::ExecSql(db::SystemDb(), "UPDATE [EMapInfo] SET [GiveName] = ?, [OrgName] = ? WHERE [ID] = ?",
                   {map->giveName, newName, map->id})) {
    // Memory keeps the name the database keeps; the copy is not needed.
    RemovePicture(newName);
    host_.ShowMessage(lang::GetLangString(235));
    return 0;
  }
  // Memory takes the new name only after the database has.
  map->orgName = newName;
  host_.ShowMap(map, false, true);
  // The old picture goes last, after the view was asked to show the new one.
  if (oldName != newName) RemovePicture(oldName);
  host_.LogOperation(lang::GetLangString(186),
                     lang::GetLangString(186) + lang::GetLangString(130) + " " + map->giveName);
  return 1;
}

int MapStore::OnMapRename(uint32_t mapId, const std::string& name) {
  EMapRecord* map = FindMap(mapId);
  if (!map) return 0;
  map->giveName = name;
  if (!db::ExecSql(db::SystemDb(), "UPDATE [EMapInfo] SET [GiveName] = ? WHERE [ID] = ?", {name, map->id})) {
    host_.ShowMessage(lang::GetLangString(235));
    return 0;
  }
  host_.ShowMap(map, false, true);
  host_.LogOperation(lang::GetLangString(187), lang::GetLangString(187) + " " + lang::GetLangString(130) + name);
  return 1;
}

int MapStore::OnMapSelect(uint32_t mapId) {
  EMapRecord* map = FindMap(mapId);
  if (!map) return 0;
  // Shows the map with both flags false.
  host_.ShowMap(map, false, false);
  return 1;
}

int MapStore::OnMapDelete(uint32_t mapId) {
  EMapRecord* map = FindMap(mapId);
  if (!map) return 0;
  // Deletes the map and its subtree but none of its siblings.
  DeleteMap(map, false);
  return 1;
}

void MapStore::DeleteMap(EMapRecord* map, bool withFollowingSiblings) {
  if (!map) return;
  if (!withFollowingSiblings) {
    // A one-element list makes the walk delete this map and its subtree and no sibling.
    DeleteSiblingsFrom({map}, 0);
    return;
  }
  // The parent's tree children in maps_ order; this map and each sibling after it are deleted with
  // their subtrees. A map not among them, such as one without a tree item, is deleted alone.
  const std::vector<EMapRecord*> siblings = TreeChildren(map->parentId ? FindMap(map->parentId) : nullptr);
  const auto at = std::find(siblings.begin(), siblings.end(), map);
  if (at == siblings.end()) {
    DeleteSiblingsFrom({map}, 0);
    return;
  }
  DeleteSiblingsFrom(siblings, static_cast<size_t>(at - siblings.begin()));
}

// The order of the tree walk: the first child's subtree with its following
// siblings, then this map's following siblings, then this map.
void MapStore::DeleteSiblingsFrom(const std::vector<EMapRecord*>& siblings, size_t index) {
  EMapRecord* map = siblings[index];
  // The view lets go of the map before it is freed below.
  host_.ForgetMap(map);
  // Children are listed only for a map that has a tree item; one without an item takes only
  // itself.
  const std::vector<EMapRecord*> children = map->treeItem ? TreeChildren(map) : std::vector<EMapRecord*>{};
  if (!children.empty()) DeleteSiblingsFrom(children, 0);
  if (index + 1 < siblings.size()) DeleteSiblingsFrom(siblings, index + 1);
  // Each map goes after its children and its later siblings. Example: siblings [A, B] where A has
  // child A1 are deleted in the order A1, B, A.
  DeleteOne(map);
}

void MapStore::DeleteOne(EMapRecord* map) {
  map->icons.clear();  // the icon windows go with their icons
  // The map's icon rows go from the database as its icons go from memory.
  db::ExecSql(db::SystemDb(), "DELETE FROM [EMapElementInfo] WHERE [ParentMapID] = ?", {map->id});
  if (map->treeItem) host_.TreeRemove(map);
  host_.LogOperation(lang::GetLangString(156),
                     lang::GetLangString(156) + lang::GetLangString(130) + " " + map->giveName);
  // The picture goes while the record, and its name, still exist.
  RemovePicture(map->orgName);
  // The id is kept because the erase below frees the record.
  const uint32_t id = map->id;
  maps_.erase(std::find_if(maps_.begin(), maps_.end(), [map](const auto& m) { return m.get() == map; }));
  db::ExecSql(db::SystemDb(), "DELETE FROM [EMapInfo] WHERE [ID] = ?", {id});
}

void MapStore::DeleteMapIconsOfDevice(uint32_t deviceId) {
  // The rows go on every map; in memory only the first map holding the device loses its icon.
  DeleteIconRowsOfDevice(deviceId);
  if (EMapRecord* map = FindMapOfDevice(deviceId)) map->icons.erase(deviceId);
}

void MapStore::FreeMaps() {
  // The view lets go of each map before the records are freed.
  for (const auto& m : maps_) host_.ForgetMap(m.get());
  maps_.clear();
}

}  // namespace vimra::emap
