/*
 * Builds the widgets of the IP page, the Wi-Fi page and the device login dialog, tagging each
 * control with its language-file id before TranslateDialog runs at the end of each constructor.
 * The pages keep no state of their own. The IP page copies its controls to and from an IpFields
 * value. The Wi-Fi page copies its controls into WifiSetup's form with ReadForm before any
 * WifiSetup call that may change it, and back with ShowForm afterwards, so text the user typed
 * survives a mode change, a row selection or a get. IP page clicks reach the dialog through
 * onModify and onPing; Wi-Fi page clicks go straight to WifiSetup.
 */
#include "SearchPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include "LangPack.h"
#include "LangTranslate.h"
#include "SearchListModels.h"
#include "Util.h"

namespace vimra::search {

namespace {

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = WithId(new QPushButton(text, parent), id);
  b->setAutoDefault(false);  // Enter belongs to the dialog's Search button
  return b;
}

}  // namespace

QTableView* MakeListView(QAbstractItemModel* model, int id, std::initializer_list<int> widths,
                         QAbstractItemView::SelectionMode selection, QWidget* parent) {
  auto* view = WithId(new QTableView(parent), id);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(selection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(true);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(22);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setSectionsClickable(true);
  int column = 0;
  // Widths apply from column 0 on, in order; columns beyond the list keep the default width.
  for (int w : widths) view->setColumnWidth(column++, w);
  return view;
}

// ---- IpEdit -----------------------------------------------------------------------

IpEdit::IpEdit(QWidget* parent) : QLineEdit(parent) {
  // Accepts up to four dot-separated groups of at most three digits, including partial entries
  // such as 192.168. while typing; values above 255 pass here and are clamped by Value.
  static const QRegularExpression kDotted(R"(^(\d{0,3})(\.\d{0,3}){0,3}$)");
  setValidator(new QRegularExpressionValidator(kDotted, this));
  // Fifteen characters fit the longest address, 255.255.255.255.
  setMaxLength(15);
}

uint32_t IpEdit::Value() const {
  uint32_t value = 0;
  const QStringList parts = text().split('.');
  // Each part is shifted in behind the previous one, so the first octet ends in the top byte; e.g.
  // 192.168.1 reads 192, 168, 1 and a missing 0, giving 0xC0A80100, while a part of 300 is clamped
  // to 255.
  for (int i = 0; i < 4; ++i) {
    const int part = i < parts.size() ? parts[i].toInt() : 0;
    value = (value << 8) | static_cast<uint32_t>(std::clamp(part, 0, 255));
  }
  return value;
}

void IpEdit::SetValue(uint32_t address) {
  // An empty field stands for 0.0.0.0, as an address control shows it.
  setText(address == 0 ? QString() : QString::fromStdString(IpToString(address)));
}

// ---- CIPConifg ----------------------------------------------------------------------

CIPConifg::CIPConifg(QWidget* parent) : QWidget(parent) {
  current_ = WithId(new IpEdit(this), kCurrentIp);
  newIp_ = WithId(new IpEdit(this), kNewIp);
  mask_ = WithId(new IpEdit(this), kMask);
  gateway_ = WithId(new IpEdit(this), kGateway);
  dhcp_ = WithId(new QCheckBox("Use DHCP", this), kDhcp);
  auto* modify = Button("Modify", kModify, this);
  auto* ping = Button("Ping", kPing, this);

  auto* grid = new QGridLayout;
  const struct {
    const char* text;
    int id;
    IpEdit* field;
  } rows[] = {{"Current IP", kCurrentLabel, current_},
              {"New IP", kNewLabel, newIp_},
              {"Subnet mask", kMaskLabel, mask_},
              {"Gateway", kGatewayLabel, gateway_}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(WithId(new QLabel(row.text, this), row.id), r, 0);
    grid->addWidget(row.field, r, 1);
    ++r;
  }
  // The Ping button sits beside the New IP field in row 1; the DHCP box and Modify follow below
  // the four address rows.
  grid->addWidget(ping, 1, 2);
  grid->addWidget(dhcp_, r, 1);
  grid->addWidget(modify, r + 1, 1);
  grid->setColumnStretch(3, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addStretch();
  setMinimumHeight(kPageHeight);

  ShowFields(IpFields{});
  connect(dhcp_, &QCheckBox::toggled, this, &CIPConifg::DhcpChanged);
  // The dialog may leave these callbacks empty; a click then does nothing.
  connect(modify, &QPushButton::clicked, this, [this] {
    if (onModify) onModify();
  });
  connect(ping, &QPushButton::clicked, this, [this] {
    if (onPing) onPing();
  });
  lang::TranslateDialog(this, kDialogId);
}

IpFields CIPConifg::ReadFields() const {
  IpFields f;
  f.current = current_->Value();
  f.newAddress = newIp_->Value();
  f.mask = mask_->Value();
  f.gateway = gateway_->Value();
  f.dhcp = dhcp_->isChecked();
  return f;
}

void CIPConifg::ShowFields(const IpFields& f) {
  current_->SetValue(f.current);
  newIp_->SetValue(f.newAddress);
  mask_->SetValue(f.mask);
  gateway_->SetValue(f.gateway);
  dhcp_->setChecked(f.dhcp);
  // Called directly because setChecked emits toggled only when the state changes, and the enabled
  // states must match the new value either way.
  DhcpChanged();
}

void CIPConifg::DhcpChanged() {
  // The address fields are for a fixed address only.
  const bool fixed = !dhcp_->isChecked();
  newIp_->setEnabled(fixed);
  mask_->setEnabled(fixed);
  gateway_->setEnabled(fixed);
}

// ---- CWifiConfig --------------------------------------------------------------------

CWifiConfig::CWifiConfig(WifiSetup& wifi, Prompter& prompter, std::function<std::optional<WifiTarget>()> target,
                         QWidget* parent)
    : QWidget(parent), wifi_(wifi), prompter_(prompter), target_(std::move(target)) {
  enable_ = WithId(new QCheckBox("Enable Wifi", this), kEnable);
  ssid_ = WithId(new QLineEdit(this), kSsid);
  mode_ = WithId(new QComboBox(this), kMode);
  // Filled from kSecurityModes in order, so a combo index equals the mode number that WifiSetup
  // stores and sends.
  for (const char* m : kSecurityModes) mode_->addItem(m);
  keyIndexLabel_ = WithId(new QLabel("WEP default key", this), kKeyIndexLabel);
  keyIndex_ = WithId(new QComboBox(this), kKeyIndex);
  // Items are numbered from 1 for the user, while the index stored in the form counts from 0.
  for (int i = 1; i <= kKeyIndexCount; ++i) keyIndex_->addItem(QString("WEP Key %1").arg(i));
  key_ = WithId(new QLineEdit(this), kKey);
  key_->setEchoMode(QLineEdit::Password);  // a network key is not shown to onlookers
  auto* scan = Button("Scan", kScan, this);
  auto* select = Button("Select", kSelect, this);
  auto* remove = Button("Delete", kDelete, this);
  auto* save = Button("Save", kSave, this);

  model_ = new SsidListModel(wifi_, this);
  list_ = MakeListView(model_, kSsidList, {50, 150, 60, 170}, QAbstractItemView::SingleSelection, this);

  auto* grid = new QGridLayout;
  grid->addWidget(enable_, 0, 0, 1, 2);
  grid->addWidget(WithId(new QLabel("SSID", this), kSsidLabel), 1, 0);
  grid->addWidget(ssid_, 1, 1);
  grid->addWidget(WithId(new QLabel("Security mode", this), kModeLabel), 2, 0);
  grid->addWidget(mode_, 2, 1);
  grid->addWidget(keyIndexLabel_, 3, 0);
  grid->addWidget(keyIndex_, 3, 1);
  grid->addWidget(WithId(new QLabel("Key", this), kKeyLabel), 4, 0);
  grid->addWidget(key_, 4, 1);
  grid->addWidget(save, 5, 1, Qt::AlignLeft);
  grid->setColumnStretch(2, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(scan);
  buttons->addWidget(select);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* networks = new QHBoxLayout;
  networks->addWidget(list_, 1);
  networks->addLayout(buttons);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(networks, 1);
  setMinimumHeight(kPageHeight);

  ShowForm();
  connect(scan, &QPushButton::clicked, this, &CWifiConfig::WifiScan);
  connect(save, &QPushButton::clicked, this, &CWifiConfig::WifiSave);
  // The form is read first, so Select overwrites only the SSID and mode fields and keeps the other
  // typed values.
  connect(select, &QPushButton::clicked, this, [this] {
    const std::optional<size_t> row = SelectedRow();
    if (!row) return;
    ReadForm();
    wifi_.Select(*row);
    ShowForm();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    const std::optional<size_t> row = SelectedRow();
    if (!row) return;
    wifi_.Delete(*row);
    model_->Reset();
  });
  // activated fires only for a user's choice, not for setCurrentIndex in ShowForm, so showing the
  // form does not re-enter this handler.
  connect(mode_, &QComboBox::activated, this, [this](int mode) {
    ReadForm();
    wifi_.ModeChanged(mode);
    ShowForm();
  });
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Only the Signal column sorts; each click reverses the order.
    if (column != 2) return;
    wifi_.SortBySignal();
    model_->Reset();
  });
  lang::TranslateDialog(this, kDialogId);
}

void CWifiConfig::ReadForm() {
  WifiForm& f = wifi_.Form();
  f.enable = enable_->isChecked();
  f.ssid = ssid_->text().toStdString();
  f.mode = mode_->currentIndex();
  f.keyIndex = keyIndex_->currentIndex();
  f.key = key_->text().toStdString();
}

void CWifiConfig::ShowForm() {
  const WifiForm& f = wifi_.Form();
  enable_->setChecked(f.enable);
  ssid_->setText(QString::fromStdString(f.ssid));
  mode_->setCurrentIndex(f.mode);
  keyIndex_->setCurrentIndex(f.keyIndex);
  key_->setText(QString::fromStdString(f.key));
  keyIndexLabel_->setVisible(f.keyIndexShown);
  keyIndex_->setVisible(f.keyIndexShown);
}

std::optional<size_t> CWifiConfig::SelectedRow() const {
  // The list allows a single selection, so the first selected row is the only one.
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return static_cast<size_t>(rows.first().row());
}

void CWifiConfig::WifiGet() {
  ReadForm();
  // The form is read first, so settings the reply leaves out keep what the user typed; the page is
  // refreshed only when the request succeeded.
  if (wifi_.Get(target_(), prompter_)) ShowForm();
}

void CWifiConfig::WifiScan() {
  wifi_.Scan(target_(), prompter_);
  // The model is reset even when the scan failed; the rows are then unchanged.
  model_->Reset();
}

void CWifiConfig::WifiSave() {
  // Typed values reach the form before Save builds the request from it.
  ReadForm();
  wifi_.Save(target_(), prompter_);
}

// ---- DeviceLoginDialog -------------------------------------------------------------

DeviceLoginDialog::DeviceLoginDialog(const std::string& address, QWidget* parent) : QDialog(parent) {
  setWindowTitle(parent ? parent->windowTitle() : QStringLiteral("Search"));
  auto* form = new QFormLayout(this);
  // The refused device's address replaces the %s of language text 146.
  form->addRow(new QLabel(QString::fromStdString(lang::LangFormat(kTextLoginRefused, "%s", address.c_str())), this));
  user = new QLineEdit(this);
  password = new QLineEdit(this);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(lang::LangText(kTextUserName), user);
  form->addRow(lang::LangText(kTextPassword), password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// The typed texts, whether or not the dialog was accepted.
DeviceLogin DeviceLoginDialog::Login() const { return {user->text().toStdString(), password->text().toStdString()}; }

}  // namespace vimra::search
