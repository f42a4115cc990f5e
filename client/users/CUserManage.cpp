/*
 * The user manager dialog: a table of users, name and password fields, Add, Modify and Delete, and
 * a rights list with check boxes that map to bits of a mask. UserListModel reads its rows straight
 * from rules_, so every change goes through rules_ and then resets the model. A release in the
 * list's viewport becomes a row click; rules_ answers with what the fields, buttons and rights
 * should show.
 */
#include "CUserManage.h"

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>

#include "AppMessage.h"
#include "CLogin.h"
#include "LangPack.h"
#include "UiHelpers.h"
#include "LangTranslate.h"
#include "Skin.h"
#include "UserAccounts.h"
#include "UserRight.h"

namespace vimra {

namespace {

constexpr int kUserDialogId = 149;
constexpr int kUserIconItem = 54;
constexpr int kRightRowPadding = 6;

}  // namespace

// The list's rows are the rules' rows; the view keeps nothing of its own.
class UserListModel : public QAbstractTableModel {
 public:
  // rules_ is a reference to the dialog's own UserManager, which is constructed before the model.
  explicit UserListModel(const UserManager& rules, QObject* parent) : QAbstractTableModel(parent), rules_(rules) {
    const QPixmap icon = LoadSkinBitmap(kUserIconItem);
    if (!icon.isNull()) icon_ = QIcon(icon.scaled(32, 32));
  }

  // The model caches nothing; a reset after each change in rules_ makes the view re-read its row
  // count and texts.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rules_.Rows().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& index, int role) const override {
    // The row bound is checked again because the rows can change between a reset and a paint.
    if (!index.isValid() || index.row() >= rowCount({})) return {};
    const UserListRow& row = rules_.Rows()[static_cast<size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role == Qt::DecorationRole && index.column() == 0 && !icon_.isNull()) return icon_;
    if (role != Qt::DisplayRole) return {};
    if (index.column() == 0) return QString::fromStdString(row.name);
    // A right level with no text id, 0, shows an empty cell.
    const int text = RightLevelText(row.right);
    return text ? LangText(text) : QString();
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    return LangText(section == 0 ? 169 : 227);
  }

 private:
  const UserManager& rules_;
  QIcon icon_;
};

CUserManage::CUserManage(QWidget* parent) : QDialog(parent) {
  setWindowTitle(LangText(221));
  resize(DluX(421), DluY(291));
  model_ = new UserListModel(rules_, this);
  list_ = new QTableView(this);
  lang::SetCtrlId(list_, 1009);
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->setShowGrid(false);
  list_->setIconSize(QSize(32, 32));
  list_->setColumnWidth(0, 80 + 32);
  list_->setColumnWidth(1, 100);
  list_->setGeometry(DluX(7), DluY(7), DluX(200), DluY(277));
  // The filter is on the viewport, where the view's mouse events arrive; see eventFilter.
  list_->viewport()->installEventFilter(this);

  auto* nameLabel = new QLabel(QStringLiteral("User name"), this);
  auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
  lang::SetCtrlId(nameLabel, 1259);
  lang::SetCtrlId(passwordLabel, 1260);
  name_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  lang::SetCtrlId(name_, 1087);
  lang::SetCtrlId(password_, 1088);
  name_->setMaxLength(kMaxUserNameChars);
  password_->setMaxLength(kMaxUserPasswordChars);
  password_->setEchoMode(QLineEdit::Password);
  nameLabel->setGeometry(DluX(215), DluY(9), DluX(50), DluY(12));
  name_->setGeometry(DluX(265), DluY(7), DluX(80), DluY(14));
  passwordLabel->setGeometry(DluX(215), DluY(27), DluX(50), DluY(12));
  password_->setGeometry(DluX(265), DluY(25), DluX(80), DluY(14));

  add_ = new QPushButton(QStringLiteral("Add"), this);
  modify_ = new QPushButton(QStringLiteral("Modify"), this);
  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  lang::SetCtrlId(add_, 1091);
  lang::SetCtrlId(modify_, 1070);
  lang::SetCtrlId(delete_, 1089);
  add_->setGeometry(DluX(355), DluY(7), DluX(58), DluY(14));
  modify_->setGeometry(DluX(355), DluY(25), DluX(58), DluY(14));
  delete_->setGeometry(DluX(355), DluY(43), DluX(58), DluY(14));
  modify_->setEnabled(false);
  delete_->setEnabled(false);

  auto* rightsBox = new QGroupBox(QStringLiteral("Rights"), this);
  lang::SetCtrlId(rightsBox, 1261);
  rightsBox->setGeometry(DluX(215), DluY(62), DluX(199), DluY(222));
  tree_ = new QTreeWidget(rightsBox);
  lang::SetCtrlId(tree_, 1109);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setGeometry(DluX(6), DluY(12), DluX(187), DluY(204));

  connect(add_, &QPushButton::clicked, this, [this] { OnAddUser(); });
  connect(modify_, &QPushButton::clicked, this, [this] { OnModifyUser(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDeleteUser(); });
}

CUserManage::~CUserManage() = default;

int CUserManage::Setup() {
  lang::TranslateDialog(this, kUserDialogId);
  if (!rules_.Open()) {
    ShowLangMessage(193);
    return 0;
  }
  model_->Reset();
  tree_->clear();
  // Rows with room around their check boxes: the style's own rows are as
  // high as the box, whose frame then touches the next one's.
  const int indicator = tree_->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, tree_);
  // Example: a 13-pixel indicator and a 16-pixel font give 16 + 6 = 22-pixel rows.
  const int rowHeight = std::max(indicator, tree_->fontMetrics().height()) + kRightRowPadding;
  for (const RightItem& right : kRightTree) {
    auto* item = new QTreeWidgetItem(tree_, QStringList{LangText(right.captionText)});
    // Each item carries its right's bit; GetCheckedRights and SetCheckedRights work only from this
    // value, not from the item's position.
    item->setData(0, Qt::UserRole, right.bit);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setSizeHint(0, QSize(0, rowHeight));
  }
  return 1;
}

void CUserManage::Run() {
  if (Setup()) exec();
}

uint32_t CUserManage::GetCheckedRights() const {
  uint32_t mask = 0;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = tree_->topLevelItem(i);
    // The mask is the OR of the bits of all checked items; with none checked it is 0.
    if (item->checkState(0) == Qt::Checked) mask |= item->data(0, Qt::UserRole).toUInt();
  }
  return mask;
}

void CUserManage::SetCheckedRights(uint32_t mask) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    // An item is checked when the mask shares any bit with the item's value.
    item->setCheckState(0, (mask & item->data(0, Qt::UserRole).toUInt()) != 0 ? Qt::Checked : Qt::Unchecked);
  }
}

bool CUserManage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A release outside any row becomes -1; the base filter result is returned so the view still
    // handles the event.
    OnClickUserList(index.isValid() ? index.row() : -1);
  }
  return QDialog::eventFilter(watched, event);
}

void CUserManage::OnClickUserList(int row) {
  const auto view = rules_.ClickRow(row);
  // No answer from rules_ leaves all controls as they are.
  if (!view) return;
  name_->setText(QString::fromStdString(view->name));
  // The password is never shown; the field is emptied on every click.
  password_->clear();
  SetCheckedRights(view->rights);
  name_->setEnabled(view->nameField);
  password_->setEnabled(view->passwordField);
  add_->setEnabled(view->add);
  modify_->setEnabled(view->modify);
  delete_->setEnabled(view->del);
  tree_->setEnabled(view->rightsTree);
  list_->selectRow(row);
}

void CUserManage::OnAddUser() {
  // Whatever the buttons allow, rules_ decides, and a refusal comes back as a text id.
  ShowResult(rules_.Add({name_->text().toStdString(), password_->text().toStdString(), GetCheckedRights()}));
  RefreshList();
}

void CUserManage::OnModifyUser() {
  ShowResult(rules_.Modify({name_->text().toStdString(), password_->text().toStdString(), GetCheckedRights()}));
  RefreshList();
}

void CUserManage::OnDeleteUser() {
  const int before = rules_.Selected();
  ShowResult(rules_.Delete());
  // The fields are emptied only when a user was selected and the delete left no selection.
  if (before >= 0 && rules_.Selected() < 0) {
    name_->clear();
    password_->clear();
  }
  RefreshList();
}

void CUserManage::ShowResult(int textId) {
  // 0 means nothing to report.
  if (textId != 0) ShowLangMessage(textId);
}

void CUserManage::RefreshList() {
  model_->Reset();
  // The reset drops the view's selection, so the selection kept in rules_ is shown again.
  if (rules_.Selected() >= 0) list_->selectRow(rules_.Selected());
}

}  // namespace vimra
