/*
 * Runs the search dialog: a device table, four buttons and two tab pages, each page in its own
 * scroll area. The discovery engine's receive thread posts WM_SEARCH_REPLY to the dialog's window
 * handle for each reply. Each message pops one reply from the engine and appends it as a row when
 * it is new. The actions hand their rules to DeviceList, the IP page helpers, WifiSetup and the
 * hand-over code, and report results through prompter_. Stopping the engine goes through
 * CloseSequence, which runs once, from whichever of closeEvent and the destructor comes first.
 */
#include "COV_ScanfDlg.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "LangPack.h"
#include "LangTranslate.h"
#include "SearchListModels.h"
#include "SearchPages.h"
#include "SearchSettings.h"
#include "Util.h"
#include "VideoWidget.h"
#include "WebRequest.h"

namespace vimra::search {

namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 780;
constexpr uint32_t kTabIp = 139;
constexpr uint32_t kTabWifi = 140;

// Accepts 1 to 5 digits with a value from 1 to 65535. The length limit keeps stoi from
// overflowing. For example, "8080" passes, while "0", "65536" and "" fail.
bool IsPortText(const std::string& text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  const int port = std::stoi(text);
  return port > 0 && port <= 65535;
}

}  // namespace

// Message boxes with the dialog's title, OK only for messages, OK and
// Cancel with the exclamation icon for questions; a refused login asks for
// another one.
class COV_ScanfDlg::BoxPrompter : public Prompter {
 public:
  explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
  void Message(const std::string& text) override {
    QMessageBox::information(parent_, parent_->windowTitle(), QString::fromStdString(text));
  }
  bool Confirm(const std::string& text) override {
    return QMessageBox::warning(parent_, parent_->windowTitle(), QString::fromStdString(text),
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  std::optional<DeviceLogin> AskLogin(const std::string& address) override {
    DeviceLoginDialog dialog(address, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Login();
  }

 private:
  QWidget* parent_;
};

// The members are built in declaration order. boxes_ exists before prompter_ binds to it when no
// prompter is given, and binding_ exists before the engine's lambda captures its handle.
COV_ScanfDlg::COV_ScanfDlg(SearchOptions options, Prompter* prompter, QWidget* parent)
    : QDialog(parent),
      options_(std::move(options)),
      boxes_(std::make_unique<BoxPrompter>(this)),
      prompter_(prompter ? *prompter : static_cast<Prompter&>(*boxes_)),
      openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      binding_(new WindowBinding(this)),
      engine_(
          [handle = binding_->Handle()](uintptr_t wParam) { PostWindowMessage(handle, WM_SEARCH_REPLY, wParam, 0); },
          options_.discovery),
      wifi_(options_.credential, options_.wifiTimeouts) {
  setWindowIcon(SearchIcon());
  BuildControls();
  lang::TranslateDialog(this, kDialogId);
  setWindowTitle(QString::fromStdString(SearchTitle()));

  // Centred, 760 by 780, or as high as the screen allows.
  int height = kHeight;
  // For example, a screen whose available height is 720 gives a 760 by 720 dialog, centred on that
  // area.
  if (QScreen* screen = this->screen()) {
    height = std::min(height, screen->availableGeometry().height());
    resize(kWidth, height);
    move(screen->availableGeometry().center() - rect().center());
  } else {
    resize(kWidth, height);
  }

  binding_->OnMessage(WM_SEARCH_REPLY, [this](uintptr_t, intptr_t) { OnDiscoveryReply(); });
  binding_->OnMessage(WM_SEARCH_CLOSE, [this](uintptr_t, intptr_t) {
    // Only the client that started the tool may close it.
    if (options_.soft) close();
  });
  // The engine starts only after both message handlers are registered, so no reply is posted
  // before OnDiscoveryReply can take it.
  engine_.Start();
}

COV_ScanfDlg::~COV_ScanfDlg() { CloseSequence(); }

void COV_ScanfDlg::BuildControls() {
  model_ = new DeviceListModel(devices_, this);
  // The eight widths follow the eight DeviceColumn columns, from kColNumber to kColMac.
  list_ = MakeListView(model_, kDeviceList, {40, 120, 80, 100, 100, 80, 80, 120}, QAbstractItemView::ExtendedSelection,
                       this);

  auto* search = WithId(new QPushButton("Search", this), kSearch);
  search->setDefault(true);  // the Enter key searches
  auto* add = WithId(new QPushButton("Add", this), kAdd);
  auto* web = WithId(new QPushButton("Open Web", this), kOpenWeb);
  auto* all = WithId(new QPushButton("Select all", this), kSelectAll);
  // Without this, Enter would press whichever of these buttons has focus instead of the default
  // Search button.
  for (QPushButton* b : {add, web, all}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(search);
  buttons->addWidget(add);
  buttons->addWidget(web);
  buttons->addWidget(all);
  buttons->addStretch();

  tabs_ = WithId(new QTabBar(this), kTabs);
  tabs_->setExpanding(true);
  tabs_->addTab(QString::fromStdString(lang::GetLangString(kTabIp)));
  tabs_->addTab(QString::fromStdString(lang::GetLangString(kTabWifi)));

  ipPage_ = new CIPConifg;
  wifiPage_ = new CWifiConfig(wifi_, prompter_, [this] { return SelectedTarget(); });
  ipPage_->onModify = [this] { OnModifyIp(); };
  ipPage_->onPing = [this] { OnPing(); };
  // Each page scrolls when the dialog is lower than the page.
  auto scrolled = [this](QWidget* page) {
    auto* area = new QScrollArea(this);
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
  };
  ipArea_ = scrolled(ipPage_);
  wifiArea_ = scrolled(wifiPage_);
  // Tab 0 starts current, so only the IP page shows until the tab strip changes.
  wifiArea_->hide();

  auto* top = new QVBoxLayout(this);
  top->addWidget(list_, 1);
  top->addLayout(buttons);
  top->addWidget(tabs_);
  top->addWidget(ipArea_, 1);
  top->addWidget(wifiArea_, 1);

  connect(search, &QPushButton::clicked, this, &COV_ScanfDlg::OnSearch);
  connect(add, &QPushButton::clicked, this, &COV_ScanfDlg::OnAddToClient);
  connect(web, &QPushButton::clicked, this, &COV_ScanfDlg::OnOpenWeb);
  connect(all, &QPushButton::clicked, list_, &QTableView::selectAll);
  connect(list_, &QTableView::clicked, this, [this](const QModelIndex& i) { ListClicked(i.row()); });
  connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    // The row is checked against the list size before indexing, because a double click may carry a
    // row the list no longer holds.
    if (static_cast<size_t>(i.row()) < devices_.Size()) OpenRowPage(devices_.Rows()[i.row()]);
  });
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &COV_ScanfDlg::SortBy);
  connect(tabs_, &QTabBar::currentChanged, this, &COV_ScanfDlg::ShowTab);
}

WindowHandle COV_ScanfDlg::Handle() const { return binding_->Handle(); }

void COV_ScanfDlg::OnSearch() {
  // The rows are emptied before the search goes out, so that replies to this search fill a fresh
  // list numbered from 1.
  devices_.Clear();
  model_->Reset();
  engine_.SendSearch();
}

void COV_ScanfDlg::OnDiscoveryReply() {
  const std::optional<DiscoveryReply> reply = engine_.PopReply();
  // A posted message may find the queue empty. A reply for an address already shown, or of an
  // unknown kind, adds no row, and the model is told only when a row was appended.
  if (reply && devices_.AddReply(*reply)) model_->RowAppended();
}

void COV_ScanfDlg::ListClicked(int row) {
  if (row < 0 || static_cast<size_t>(row) >= devices_.Size()) return;
  // The current fields are read first, so that FillFromRow changes only what the row supplies and
  // keeps the rest the user typed.
  IpFields fields = ipPage_->ReadFields();
  FillFromRow(&fields, devices_.Rows()[row]);
  ipPage_->ShowFields(fields);
}

void COV_ScanfDlg::SortBy(int column) {
  // The number column is never sorted. Its click leaves both the order and the sort indicator
  // unchanged.
  if (column == kColNumber) return;
  devices_.SortBy(column);
  model_->Reset();
  QHeaderView* header = list_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, devices_.Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::vector<const DeviceRow*> COV_ScanfDlg::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
  // Selection order follows the user's clicks. Sorting the indices gives the rows in list order
  // instead.
  std::sort(rows.begin(), rows.end());
  std::vector<const DeviceRow*> list;
  for (int r : rows) {
    if (static_cast<size_t>(r) < devices_.Size()) list.push_back(&devices_.Rows()[r]);
  }
  return list;
}

std::optional<WifiTarget> COV_ScanfDlg::SelectedTarget() const {
  const std::vector<const DeviceRow*> rows = SelectedRows();
  if (rows.empty()) return std::nullopt;
  // Only the first selected row in list order is used, its address and HTTP port texts.
  return WifiTarget{rows.front()->text[kColAddress], rows.front()->text[kColHttpPort]};
}

void COV_ScanfDlg::OnAddToClient() {
  const std::string bytes = EncodeHandOver(SelectedRows());
  const HandOverResult result = HandOverToClient(bytes, options_.handOverPort, options_.handOverTimeouts);
  // A result with no message text shows nothing.
  if (const char* message = HandOverMessage(result)) prompter_.Message(message);
}

void COV_ScanfDlg::OnModifyIp() {
  IpFields fields = ipPage_->ReadFields();
  const SetIpCheck check = CheckSetIp(&fields);
  // An invalid address stops here, before the fields are shown again or any order is sent.
  if (check == SetIpCheck::kInvalidAddress) {
    prompter_.Message(lang::GetLangString(kTextInvalidAddress));
    return;
  }
  ipPage_->ShowFields(fields);  // a gateway made from the new address shows
  if (check == SetIpCheck::kAskSegment && !prompter_.Confirm(lang::GetLangString(kTextOtherSegment))) return;
  engine_.SendSetIp(OrderFromFields(fields));
}

void COV_ScanfDlg::OnPing() {
  const IpFields fields = ipPage_->ReadFields();
  // Any result other than 1, including a failed ping, is reported as a free address.
  const bool answered = PingAddress(IpToString(fields.newAddress), options_.pingTimeoutMs) == 1;
  prompter_.Message(lang::GetLangString(answered ? kTextAddressInUse : kTextAddressFree));
}

void COV_ScanfDlg::OpenRowPage(const DeviceRow& row) {
  // The address and the port come from a device's datagram: only a plain
  // address and port make the page's address, never a text that could name
  // another site.
  const std::string& address = row.text[kColAddress];
  const std::string& port = row.text[kColHttpPort];
  if (!web::IsDottedAddress(address) || !IsPortText(port)) return;
  openUrl_(QUrl(QString::fromStdString("http://" + address + ":" + port)));
}

void COV_ScanfDlg::OnOpenWeb() {
  // Each selected row opens its own page. Rows whose address or port fails the checks are skipped
  // without a message.
  for (const DeviceRow* row : SelectedRows()) OpenRowPage(*row);
}

// QTabBar emits currentChanged only when the index really changes, and that signal is what runs
// ShowTab.
void COV_ScanfDlg::SelectTab(int tab) { tabs_->setCurrentIndex(tab); }

void COV_ScanfDlg::ShowTab(int tab) {
  ipArea_->setVisible(tab == 0);
  wifiArea_->setVisible(tab == 1);
  // The Wi-Fi settings are requested again each time that tab is chosen.
  if (tab == 1) wifiPage_->WifiGet();
}

void COV_ScanfDlg::CloseSequence() {
  // Both closeEvent and the destructor arrive here, and the flag keeps the engine from being
  // stopped twice.
  if (closed_) return;
  closed_ = true;
  engine_.Stop();
}

void COV_ScanfDlg::closeEvent(QCloseEvent* event) {
  CloseSequence();
  event->accept();
  // This ends a running exec() with Rejected once the engine is stopped.
  done(QDialog::Rejected);
}

void COV_ScanfDlg::keyPressEvent(QKeyEvent* event) {
  // Esc does not close the dialog; the title bar's close button does.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  // Every other key keeps QDialog's handling, so Enter still runs the default Search button.
  QDialog::keyPressEvent(event);
}

}  // namespace vimra::search
