/*
 * Builds the Qt controls of the device dialogs, each tagged with a control id through
 * lang::SetCtrlId so that FindControl and the language texts can reach it. Every control is
 * created as a child of the dialog, which owns and deletes it. HostControls keeps pointers to its
 * ten controls. Connect routes the user's clicks and edits to handler functions, Show pushes
 * HostFields and HostEnabling into the controls, and Read pulls the address and domain texts back.
 */
#include "DeviceFormWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "IpAddressEdit.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

// Room for any 32-bit unsigned number.
constexpr int kDigitsChars = 10;

template <typename W>
W* WithId(W* widget, int ctrlId) {
  // Returns the widget, so creating and tagging it fit in one expression.
  lang::SetCtrlId(widget, ctrlId);
  return widget;
}

// Two radios that exclude each other but not the dialog's other radios.
void Pair(QWidget* parent, QRadioButton* first, QRadioButton* second) {
  // A QButtonGroup is exclusive by default; as a child of the dialog it is freed with the dialog.
  auto* group = new QButtonGroup(parent);
  group->addButton(first);
  group->addButton(second);
}

}  // namespace

QString Qs(const std::string& text) { return QString::fromStdString(text); }

std::string Std(const QString& text) { return text.toStdString(); }

QLabel* TextLabel(QWidget* parent, const char* text, int ctrlId) {
  return WithId(new QLabel(QString::fromUtf8(text), parent), ctrlId);
}

QLineEdit* MakeEdit(QWidget* parent, int ctrlId, int limit) {
  auto* edit = WithId(new QLineEdit(parent), ctrlId);
  edit->setMaxLength(limit);
  return edit;
}

QLineEdit* MakeDigitsEdit(QWidget* parent, int ctrlId) {
  // The pattern allows an empty text, so a cleared field still reaches ParseUnsigned, which
  // refuses it. Ten digits can also exceed 32 bits, as 9999999999 does, and ParseUnsigned refuses
  // that too.
  static const QRegularExpression kDigits(R"(^\d*$)");
  QLineEdit* edit = MakeEdit(parent, ctrlId, kDigitsChars);
  // The validator is a child of the edit and is freed with it.
  edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
  return edit;
}

QLineEdit* MakePasswordEdit(QWidget* parent, int ctrlId, int limit) {
  QLineEdit* edit = MakeEdit(parent, ctrlId, limit);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QPlainTextEdit* MakeDescribeEdit(QWidget* parent, int ctrlId) {
  auto* edit = WithId(new QPlainTextEdit(parent), ctrlId);
  edit->setTabChangesFocus(true);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Four lines of text plus 10 pixels.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 10);
  return edit;
}

QComboBox* MakeList(QWidget* parent, int ctrlId, const ChoiceList& entries) {
  auto* list = WithId(new QComboBox(parent), ctrlId);
  for (const Choice& c : entries) list->addItem(Qs(c.text), c.value);
  return list;
}

void SetLimitedText(QLineEdit* edit, const std::string& text, int limit) {
  const QString q = Qs(text);
  // With limit 127 and a stored text of 140 characters, the edit takes 140: the text shows whole
  // but cannot grow. Qt counts UTF-16 units here.
  edit->setMaxLength(std::max(limit, static_cast<int>(q.size())));
  edit->setText(q);
}

// An index at or past the end, such as 3 in a two-entry list, clears the selection.
void SelectEntry(QComboBox* list, int index) { list->setCurrentIndex(index < list->count() ? index : -1); }

QWidget* FindControl(const QWidget* dialog, int ctrlId) {
  // findChildren searches all descendants. The first one with a matching id wins, and controls
  // that were never tagged are skipped.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const QVariant id = w->property(lang::kCtrlIdProperty);
    if (id.isValid() && id.toInt() == ctrlId) return w;
  }
  return nullptr;
}

void PointAt(QWidget* field) {
  if (!field) return;
  // An address edit takes the focus on its first part.
  if (auto* ip = qobject_cast<IpAddressEdit*>(field)) field = ip->Part(0);
  field->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setSelection(0, std::min(kSelectOnFault, static_cast<int>(edit->text().size())));
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
    QTextCursor c = text->textCursor();
    c.setPosition(0);
    // characterCount includes the closing paragraph separator, hence the -1: an empty text selects
    // nothing, and a text of 140 characters has its first 100 selected.
    c.setPosition(std::min(kSelectOnFault, text->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    text->setTextCursor(c);
    text->ensureCursorVisible();
  }
}

HostControls::HostControls(QWidget* parent, const Ids& ids)
    : ipRadio(WithId(new QRadioButton(QStringLiteral("IP"), parent), ids.ipRadio)),
      domainRadio(WithId(new QRadioButton(QStringLiteral("Domain Name"), parent), ids.domainRadio)),
      ip(WithId(new IpAddressEdit(parent), ids.ip)),
      domain(MakeEdit(parent, ids.domain, static_cast<int>(kDomainChars))),
      relayCheck(WithId(new QCheckBox(QStringLiteral("Enable Stream Relay"), parent), ids.relayCheck)),
      relayIpRadio(WithId(new QRadioButton(QStringLiteral("IP"), parent), ids.relayIpRadio)),
      relayDomainRadio(WithId(new QRadioButton(QStringLiteral("Domain Name"), parent), ids.relayDomainRadio)),
      relayIp(WithId(new IpAddressEdit(parent), ids.relayIp)),
      relayDomain(MakeEdit(parent, ids.relayDomain, static_cast<int>(kDomainChars))),
      relayPort(MakeDigitsEdit(parent, ids.relayPort)) {
  // Two groups keep the host pair and the relay pair independent of each other.
  Pair(parent, ipRadio, domainRadio);
  Pair(parent, relayIpRadio, relayDomainRadio);
}

void HostControls::Connect(const Handlers& h) {
  // clicked fires on the user's click but not on setChecked, so Show never calls these handlers.
  // Each lambda holds its own copy of the handlers.
  QObject::connect(ipRadio, &QRadioButton::clicked, ipRadio, [h] { h.hostRadio(kHostIp); });
  QObject::connect(domainRadio, &QRadioButton::clicked, domainRadio, [h] { h.hostRadio(kHostDomain); });
  QObject::connect(relayIpRadio, &QRadioButton::clicked, relayIpRadio, [h] { h.relayRadio(kHostIp); });
  QObject::connect(relayDomainRadio, &QRadioButton::clicked, relayDomainRadio, [h] { h.relayRadio(kHostDomain); });
  QObject::connect(relayCheck, &QCheckBox::clicked, relayCheck, [h](bool on) { h.relayCheck(on); });
  for (IpAddressEdit* edit : {ip, relayIp}) QObject::connect(edit, &IpAddressEdit::edited, edit, [h] { h.edited(); });
  // textEdited, unlike textChanged, ignores setText, so showing a device does not count as an
  // edit.
  for (QLineEdit* edit : {domain, relayDomain, relayPort})
    QObject::connect(edit, &QLineEdit::textEdited, edit, [h] { h.edited(); });
}

void HostControls::Show(const HostFields& f, const HostEnabling& e) {
  ipRadio->setChecked(f.hostKind == kHostIp);
  domainRadio->setChecked(f.hostKind == kHostDomain);
  ip->SetAddress(f.ip);
  SetLimitedText(domain, f.domain, static_cast<int>(kDomainChars));
  relayCheck->setChecked(f.relayOn);
  relayIpRadio->setChecked(f.relayHostKind == kHostIp);
  relayDomainRadio->setChecked(f.relayHostKind == kHostDomain);
  relayIp->SetAddress(f.relayIp);
  SetLimitedText(relayDomain, f.relayDomain, static_cast<int>(kDomainChars));
  // The relay check box and the two host radios are never disabled here.
  ip->setEnabled(e.ip);
  domain->setEnabled(e.domain);
  relayIpRadio->setEnabled(e.relayRadios);
  relayDomainRadio->setEnabled(e.relayRadios);
  relayIp->setEnabled(e.relayIp);
  relayDomain->setEnabled(e.relayDomain);
  relayPort->setEnabled(e.relayPort);
}

// The kinds and the relay flag are not read back, since the click handlers keep them in
// HostFields; the relay port is not read either.
void HostControls::Read(HostFields& f) const {
  f.ip = ip->Address();
  f.domain = Std(domain->text());
  f.relayIp = relayIp->Address();
  f.relayDomain = Std(relayDomain->text());
}

int HostControls::AddHostRows(QGridLayout* grid, int row) {
  grid->addWidget(ipRadio, row, 0);
  // row moves on only after both cells of a row are placed.
  grid->addWidget(ip, row++, 1, Qt::AlignLeft);
  grid->addWidget(domainRadio, row, 0);
  grid->addWidget(domain, row++, 1);
  return row;
}

int HostControls::AddRelayRows(QGridLayout* grid, int row) {
  grid->addWidget(relayCheck, row++, 0, 1, 2);
  grid->addWidget(relayIpRadio, row, 0);
  grid->addWidget(relayIp, row++, 1, Qt::AlignLeft);
  grid->addWidget(relayDomainRadio, row, 0);
  grid->addWidget(relayDomain, row++, 1);
  // The label is made here, as a child of the port field's parent.
  grid->addWidget(TextLabel(relayPort->parentWidget(), "Relay Port", kLabelRelayPort), row, 0);
  grid->addWidget(relayPort, row++, 1);
  return row;
}

}  // namespace vimra
