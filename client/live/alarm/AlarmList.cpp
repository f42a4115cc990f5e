// User-interface thread, except PostAlarmRow (any thread).
#include "AlarmList.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

#include "AlarmSound.h"
#include "LangTranslate.h"
#include "OperationLog.h"
#include "UserRight.h"

namespace vimra {

namespace {

constexpr int kAlarmMenuId = 178;
// The alarm list's pop-up is the second of menu 178.
constexpr char kAlarmPopupKey[] = "|1";

// Reads the std::string bytes as UTF-8, which is how every AlarmRow text reaches the list.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AlarmRow MakeAlarmRow(const AlarmEvent& e, int64_t now) {
  // The date and time are those of now, the moment the row is made, not the alarm's tick.
  return {LocalDateText(now), LocalTimeText(now), e.userName, e.typeText, e.deviceName};
}

AlarmMenuState AlarmMenuFor(bool clickOnRow, bool soundOff) {
  AlarmMenuState s;
  // Clean Alarm needs a row under the click, Clean All keeps its default of true, and Stop Alarm
  // Sound is enabled only while the sound is not off.
  s.cleanAlarm = clickOnRow;
  s.stopSound = !soundOff;
  return s;
}

COV_ListCtrl::COV_ListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("COV_ListCtrl");
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(true);
}

void COV_ListCtrl::AddAlarmRow(const AlarmRow& row) {
  while (topLevelItemCount() >= kAlarmListMaxRows) delete takeTopLevelItem(0);
  auto* item = new QTreeWidgetItem({Q(row.date), Q(row.time), Q(row.user), Q(row.type), Q(row.device)});
  for (int i = 0; i < 5; ++i) item->setTextAlignment(i, Qt::AlignCenter);
  // The icon comes from the widget's dynamic property rowIcon; when that is unset, rows get no
  // icon.
  const QVariant icon = property("rowIcon");
  if (icon.isValid()) item->setIcon(0, icon.value<QIcon>());
  addTopLevelItem(item);
}

void COV_ListCtrl::PostAlarmRow(COV_ListCtrl* list, const AlarmRow& row) {
  // The list is the call's context object, so Qt drops the queued call when the list is destroyed
  // first; row is captured by value, so the caller's copy may go at once.
  QMetaObject::invokeMethod(
      list, [list, row] { list->AddAlarmRow(row); }, Qt::QueuedConnection);
}

void COV_ListCtrl::OnCleanAlarm() {
  if (!CheckUserRight(RightClearAlarm, 1)) return;
  // Deleting an item removes it from the tree; only the widget changes.
  qDeleteAll(selectedItems());
}

void COV_ListCtrl::OnCleanAll() {
  if (!CheckUserRight(RightClearAlarm, 1)) return;
  clear();
}

void COV_ListCtrl::OnStopAlarmSound() {
  if (sound_) sound_->StopSound();
}

QMenu* COV_ListCtrl::MakeContextMenu(bool clickOnRow) {
  // Without a sound job the sound counts as off, so Stop Alarm Sound is greyed.
  const AlarmMenuState state = AlarmMenuFor(clickOnRow, !sound_ || sound_->SoundOff());
  auto* menu = new QMenu(this);
  struct Item {
    int id;
    const char* text;
    bool enabled;
    void (COV_ListCtrl::*handler)();
  };
  const Item items[] = {{kCmdCleanAlarm, "Clean Alarm", state.cleanAlarm, &COV_ListCtrl::OnCleanAlarm},
                        {kCmdCleanAll, "Clean All", state.cleanAll, &COV_ListCtrl::OnCleanAll},
                        {kCmdStopAlarmSound, "Stop Alarm Sound", state.stopSound, &COV_ListCtrl::OnStopAlarmSound}};
  for (const Item& item : items) {
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    lang::SetCmdId(action, item.id);
    action->setEnabled(item.enabled);
    // The handler is called through its member pointer; with this as context, the connection ends
    // with the list.
    connect(action, &QAction::triggered, this, [this, h = item.handler] { (this->*h)(); });
  }
  // Takes kAlarmMenuId as text, together with kAlarmPopupKey, to pick the translations of the item
  // texts.
  lang::TranslateMenuItems(menu, std::to_string(kAlarmMenuId), kAlarmPopupKey);
  return menu;
}

void COV_ListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // itemAt takes viewport coordinates, hence the mapping of the global position.
  const bool onRow = itemAt(viewport()->mapFromGlobal(event->globalPos())) != nullptr;
  QMenu* menu = MakeContextMenu(onRow);
  // The menu deletes itself once closed, and popup returns without waiting.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace vimra
