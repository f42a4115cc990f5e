/*
 * A Qt dialog over AddDevForm, whose fields hold the truth while the widgets only show them. Every
 * event that changes fields first copies the widgets into the form (ReadFields), then lets the
 * form apply its rule, then writes every field back (ShowFields). OK runs the form's checks with
 * the caller's name test and closes the dialog only when they pass. A refusal shows its message
 * and, when it asks to, points at the field.
 */
#include "CAddDev.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "DeviceFormWidgets.h"
#include "IpAddressEdit.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

constexpr int kTemplateId = 155;

// Replaces every entry; ShowFields sets the selection afterwards through SelectEntry.
void Fill(QComboBox* list, const std::vector<std::string>& entries) {
  list->clear();
  for (const std::string& e : entries) list->addItem(Qs(e));
}

}  // namespace

CAddDev::CAddDev(uint32_t deviceIdCounter, NameFree nameFree, QWidget* parent)
    : QDialog(parent), form_(deviceIdCounter), nameFree_(std::move(nameFree)) {
  setObjectName("CAddDev");
  setWindowTitle(QStringLiteral("Add Device"));
  name_ = MakeEdit(this, 1078, static_cast<int>(kDeviceNameChars));
  type_ = MakeList(this, 1071, {{"DVS", 0}, {"IPCAMERA", 1}});
  // The channel list starts empty; ShowFields fills it from the form's entries.
  channels_ = MakeList(this, 1076, {});
  transferLabel_ = TextLabel(this, "Transfer Type", 1218);
  transfer_ = MakeList(this, 1075, {{"UDP", 0}, {"TCP", 1}});
  user_ = MakeEdit(this, 1087, static_cast<int>(kUserChars));
  password_ = MakePasswordEdit(this, 1119, static_cast<int>(kPasswordChars));
  // Of the host controls' IDs only the relay port's is given; the others keep their defaults.
  host_ = std::make_unique<HostControls>(this, HostControls::Ids{.relayPort = 1104});
  rtspPort_ = MakeDigitsEdit(this, 1103);
  // The transfer type is kept from older versions; nothing uses it.
  transferLabel_->hide();
  transfer_->hide();

  auto* grid = new QGridLayout;
  int row = 0;
  auto addRow = [&](const char* label, int labelId, QWidget* field) {
    grid->addWidget(TextLabel(this, label, labelId), row, 0);
    grid->addWidget(field, row++, 1);
  };
  addRow("Device Name", kLabelDeviceName, name_);
  addRow("Device Type", kLabelDeviceType, type_);
  addRow("Channel Count", kLabelChannelCount, channels_);
  grid->addWidget(transferLabel_, row, 0);
  grid->addWidget(transfer_, row++, 1);
  addRow("User Name", kLabelUserName, user_);
  addRow("Password", kLabelPassword, password_);
  // AddHostRows and AddRelayRows place their rows from the given row and return the next free one,
  // which puts the RTSP port between the host and relay rows.
  row = host_->AddHostRows(grid, row);
  addRow("RTSP Port", kLabelRtspPort, rtspPort_);
  row = host_->AddRelayRows(grid, row);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Ok), 1);
  lang::SetCtrlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CAddDev::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAddDev::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // The order of the fields on the form is the tab order.
  QWidget* order[] = {name_,
                      type_,
                      channels_,
                      transfer_,
                      user_,
                      password_,
                      host_->ipRadio,
                      host_->domainRadio,
                      host_->ip,
                      host_->domain,
                      rtspPort_,
                      host_->relayCheck,
                      host_->relayIpRadio,
                      host_->relayDomainRadio,
                      host_->relayIp,
                      host_->relayDomain,
                      host_->relayPort,
                      buttons};
  // Each widget is chained after the one before it, so Tab follows the array from the name to the
  // buttons.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // ReadFields must come first: ShowFields rewrites every widget from the form, so text typed
  // since the last event would otherwise be lost.
  connect(type_, &QComboBox::activated, this, [this](int entry) {
    ReadFields();
    form_.SelectType(entry);
    ShowFields();
  });
  // These selections change only the form's entry and count; the widget already shows the choice,
  // so nothing is redrawn.
  connect(channels_, &QComboBox::activated, this, [this](int index) { form_.SelectChannelCount(index); });
  connect(transfer_, &QComboBox::activated, this, [this](int index) { form_.SelectTransfer(index); });
  HostControls::Handlers h;
  // Wraps a host action (ClickHostRadio, ClickRelayRadio or ClickRelayCheck) in the same read,
  // act, show sequence as the type list, passing the form's host fields, its enabling state and
  // the clicked value.
  auto click = [this](auto action) {
    return [this, action](auto value) {
      ReadFields();
      action(form_.fields.host, form_.enabling, value);
      ShowFields();
    };
  };
  h.hostRadio = click(ClickHostRadio);
  h.relayRadio = click(ClickRelayRadio);
  h.relayCheck = click(ClickRelayCheck);
  // Edits need no handler, because ReadFields collects the host text at the next event or at OK.
  h.edited = [] {};
  host_->Connect(h);

  lang::TranslateDialog(this, kTemplateId);
  // Puts the form's defaults into the widgets: the proposed name, four channels and both ports
  // 554.
  ShowFields();
}

CAddDev::~CAddDev() = default;

void CAddDev::ShowFields() {
  const AddDevFields& f = form_.fields;
  name_->setText(Qs(f.name));
  SelectEntry(type_, f.typeEntry);
  // The list is refilled on every show because SelectType rebuilds its entries.
  Fill(channels_, f.channelEntries);
  SelectEntry(channels_, f.channelEntry);
  channels_->setEnabled(f.channelListEnabled);
  SelectEntry(transfer_, f.transferEntry);
  user_->setText(Qs(f.user));
  password_->setText(Qs(f.password));
  host_->Show(f.host, form_.enabling);
  rtspPort_->setText(Qs(f.rtspPort));
  host_->relayPort->setText(Qs(f.relayPort));
}

void CAddDev::ReadFields() {
  AddDevFields& f = form_.fields;
  f.name = Std(name_->text());
  f.user = Std(user_->text());
  f.password = Std(password_->text());
  host_->Read(f.host);
  f.rtspPort = Std(rtspPort_->text());
  f.relayPort = Std(host_->relayPort->text());
}

void CAddDev::OnOk() {
  ReadFields();
  // A refusal keeps the dialog open with the fields as typed.
  if (Refusal r = form_.Accept(nameFree_)) {
    AppMessageBox(r->message);
    if (r->focus) PointAt(WidgetOf(r->field));
    return;
  }
  accept();
}

// Maps a refused field to its widget; a field without a case gives nullptr.
QWidget* CAddDev::WidgetOf(Field field) const {
  switch (field) {
    case Field::kName: return name_;
    case Field::kUser: return user_;
    case Field::kPassword: return password_;
    case Field::kDomain: return host_->domain;
    case Field::kRtspPort: return rtspPort_;
    case Field::kRelayDomain: return host_->relayDomain;
    case Field::kRelayPort: return host_->relayPort;
    default: return nullptr;
  }
}

QWidget* CAddDev::Control(int ctrlId) const { return FindControl(this, ctrlId); }

}  // namespace vimra
