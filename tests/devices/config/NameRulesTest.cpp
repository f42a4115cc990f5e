// The name rules of the add dialog and of the pages, the host and relay
// fields, the port limits and the choice lists, without widgets.
#include <set>

#include "AddDevForm.h"
#include "ConfigFixture.h"
#include "DevicePageForm.h"

namespace vimra {
namespace {

// Illegal('/') gives the message "Illegal character /", wrapped in double quotes.
const std::string kIllegal = "\"Illegal character ";
std::string Illegal(char c) { return kIllegal + c + "\""; }
const std::string kEmpty = "The name must not be empty";
const std::string kTaken = "This device name already exists";

TEST(AddDevNameRules, ChecksNameUserAndPasswordInTheDialogsOrder) {
  const std::set<std::string> taken{"Yard", "Yard*"};
  // True for any name not in taken.
  const NameFree nameFree = [&](const std::string& n) { return !taken.count(n); };
  // Each case lists the three typed fields and the first refusal expected, or nullopt for
  // acceptance. Fields are trimmed before checking, so "  Gate\t" passes with an empty user and
  // password. In the ad:min and p#ss case both fields are bad, and the user's fault is reported
  // first.
  const struct {
    const char* name;
    const char* user;
    const char* password;
    Refusal expected;
  } cases[] = {
      {"Gate", "admin", "secret", std::nullopt},
      {"  Gate\t", "", "", std::nullopt},
      {"   ", "admin", "secret", FieldFault{kEmpty, Field::kName, false}},
      {"Ga/te", "admin", "secret", FieldFault{Illegal('/'), Field::kName, true}},
      {"Gate", "ad:min", "p#ss", FieldFault{Illegal(':'), Field::kUser, true}},
      {"Gate", "admin", "p#ss", FieldFault{Illegal('#'), Field::kPassword, true}},
      {"Yard", "admin", "secret", FieldFault{kTaken, Field::kName, false}},
      // The characters come before the uniqueness.
      {"Yard*", "admin", "secret", FieldFault{Illegal('*'), Field::kName, true}},
  };
  for (const auto& c : cases) {
    // A fresh form per case, so no field carries over from an earlier case.
    AddDevForm form(7);
    form.fields.name = c.name;
    form.fields.user = c.user;
    form.fields.password = c.password;
    EXPECT_EQ(form.Accept(nameFree), c.expected) << c.name << "/" << c.user << "/" << c.password;
    // Accepted values hold the trimmed name, "Gate" in both accepting cases.
    if (!c.expected) { EXPECT_EQ(form.Values().name, "Gate"); }
  }
}

class PageNameRules : public test::ConfigTest {};

TEST_F(PageNameRules, UnchangedNamesSkipTheChecksAndTakenNamesChangeNothing) {
  AddCamera("Yard");
  // Stored through the store directly, so the star never meets the name rules.
  AddCamera("Gate*");
  AddServer("North", 1);
  const PageHost host{[this](uint32_t id) { return store_->GetDevice(id); },
                      [this](const std::string& n) { return store_->IsDeviceNameFree(n) != 0; },
                      [this](CIDevice* d) { store_->UpdateDevice(d); }};
  // Each case types a name on the page of a stored device. It expects a refusal or none, and the
  // name then held in memory and in the table. The cases share the same devices in order, and only
  // the last one renames; any case after it would have to look up "Porch".
  const struct {
    PageKind kind;
    const char* stored;
    const char* typed;
    Refusal expected;
    const char* after;
  } cases[] = {
      // A stored name with a forbidden character is not checked again.
      {PageKind::kIpCamera, "Gate*", "Gate*", std::nullopt, "Gate*"},
      {PageKind::kIpCamera, "Gate*", "  Gate*  ", std::nullopt, "Gate*"},
      {PageKind::kIpCamera, "Gate*", " ", FieldFault{kEmpty, Field::kName, true}, "Gate*"},
      {PageKind::kIpCamera, "Gate*", "Yard", FieldFault{kTaken, Field::kName, true}, "Gate*"},
      {PageKind::kIpCamera, "Gate*", "Ya|rd", FieldFault{Illegal('|'), Field::kName, true}, "Gate*"},
      // Taken before forbidden: the reverse of the add dialog.
      {PageKind::kIpCamera, "Yard", "Gate*", FieldFault{kTaken, Field::kName, true}, "Yard"},
      {PageKind::kDvs, "North", "Yard", FieldFault{kTaken, Field::kName, true}, "North"},
      // The channel page leaves the focus where it is after a taken name.
      {PageKind::kChannel, "North Channel 1", "Yard", FieldFault{kTaken, Field::kName, false}, "North Channel 1"},
      {PageKind::kChannel, "North Channel 1", "Lobby?", FieldFault{Illegal('?'), Field::kName, true},
       "North Channel 1"},
      {PageKind::kChannel, "North Channel 1", " Porch ", std::nullopt, "Porch"},
  };
  for (const auto& c : cases) {
    CIDevice* device = nullptr;
    // Finds the device by its stored name by scanning every stored device.
    for (const auto& [id, d] : store_->Devices())
      if (d->GetName() == c.stored) device = d.get();
    ASSERT_NE(device, nullptr) << c.stored;
    // Empty choice lists, since only the name is under test.
    DevicePageForm form(c.kind, ScheduleChoices({}), TriggerChoices({}));
    form.Show(device);
    form.fields.name = c.typed;
    // Cleared per case, so the ListUpdateDevice count below belongs to this save alone.
    frame_.calls.clear();
    EXPECT_EQ(form.Save(host), c.expected) << c.stored << " -> " << c.typed;
    EXPECT_EQ(device->GetName(), c.after);
    EXPECT_EQ(Column(device->GetID(), "Name"), c.after);
    // Only a save reaches the store.
    EXPECT_EQ(frame_.Count("ListUpdateDevice"), c.expected ? 0 : 1) << c.typed;
  }
}

// Without widgets, the click helpers update the host fields and the enabling flags that the dialog
// applies to its controls.
TEST(HostFields, RadiosAndRelayCheckEnableTheirFields) {
  AddDevForm form(0);
  // A new form enables only the first field.
  EXPECT_EQ(form.enabling, (HostEnabling{true, false, false, false, false, false}));
  ClickHostRadio(form.fields.host, form.enabling, kHostDomain);
  EXPECT_EQ(form.fields.host.hostKind, kHostDomain);
  EXPECT_TRUE(!form.enabling.ip && form.enabling.domain);
  // The check box opens both relay fields, whichever radio is checked.
  ClickRelayCheck(form.fields.host, form.enabling, true);
  // Turning the relay check on keeps the host choice and turns both relay kinds and their fields
  // on.
  EXPECT_EQ(form.enabling, (HostEnabling{false, true, true, true, true, true}));
  ClickRelayRadio(form.fields.host, form.enabling, kHostDomain);
  EXPECT_TRUE(!form.enabling.relayIp && form.enabling.relayDomain);
  ClickRelayCheck(form.fields.host, form.enabling, false);
  // Unchecking shuts every relay field again, and the domain choice stays.
  EXPECT_EQ(form.enabling, (HostEnabling{false, true, false, false, false, false}));
}

TEST(HostFields, DomainsThatCouldLeaveTheirPlaceInAnAddressAreRefused) {
  const NameFree free = [](const std::string&) { return true; };
  // Accept on the whole form and CheckHostDomains alone must give the same result, so the form's
  // domain refusals come from that check. In these cases '-', '_' and '.' pass, while '/', '@',
  // space, ';' and ':' are refused in the field where they appear.
  const struct {
    int kind;
    const char* domain;
    int relayKind;
    const char* relayDomain;
    Refusal expected;
  } cases[] = {
      {kHostDomain, "cam-1.example.com", kHostDomain, "relay_2.local", std::nullopt},
      {kHostDomain, "", kHostIp, "", std::nullopt},  // an empty domain is taken
      {kHostDomain, "evil.com/x", kHostIp, "", FieldFault{Illegal('/'), Field::kDomain, true}},
      {kHostDomain, "user@cam", kHostIp, "", FieldFault{Illegal('@'), Field::kDomain, true}},
      {kHostDomain, "cam host", kHostIp, "", FieldFault{Illegal(' '), Field::kDomain, true}},
      {kHostDomain, "cam;reboot", kHostIp, "", FieldFault{Illegal(';'), Field::kDomain, true}},
      // The domain of the other kind is not stored, so it is not looked at.
      {kHostIp, "evil.com/x", kHostIp, "a b", std::nullopt},
      {kHostIp, "", kHostDomain, "relay:8554", FieldFault{Illegal(':'), Field::kRelayDomain, true}},
  };
  for (const auto& c : cases) {
    AddDevForm form(0);
    form.fields.name = "Gate";
    form.fields.host.hostKind = c.kind;
    form.fields.host.domain = c.domain;
    form.fields.host.relayHostKind = c.relayKind;
    form.fields.host.relayDomain = c.relayDomain;
    EXPECT_EQ(form.Accept(free), c.expected) << c.domain << " " << c.relayDomain;
    EXPECT_EQ(CheckHostDomains(form.fields.host), c.expected) << c.domain << " " << c.relayDomain;
  }
}

TEST(NumberFields, TheAddDialogTakesAnyUnsignedNumberThePagesLimitTheRelayPort) {
  const NameFree free = [](const std::string&) { return true; };
  const struct {
    const char* text;
    bool addTakes;
    bool pageTakes;
  } cases[] = {{"554", true, true},          {" 8554 ", true, true}, {"0", true, true},
               {"65535", true, true},        {"65536", true, false}, {"4294967295", true, false},
               {"4294967296", false, false}, {"", false, false},     {"-1", false, false},
               {"12a", false, false}};
  for (const auto& c : cases) {
    AddDevForm form(0);
    form.fields.name = "Gate";
    // The same text goes first to the add dialog's relay port, then to a camera page's.
    form.fields.relayPort = c.text;
    const Refusal add = form.Accept(free);
    EXPECT_EQ(!add, c.addTakes) << c.text;
    // Every add refusal names the relay port and carries the not-unsigned message.
    if (add) { EXPECT_EQ(*add, (FieldFault{NotUnsignedMessage(), Field::kRelayPort, true})); }

    // A camera held in no store. The host's lookup returns it for any ID, and its save only
    // counts.
    CIPCamera camera;
    camera.SetID(10);
    camera.SetName("Cam");
    DevicePageForm page(PageKind::kIpCamera, ScheduleChoices({}), TriggerChoices({}));
    page.Show(&camera);
    page.fields.relayPort = c.text;
    int saved = 0;
    const Refusal refusal = page.Save({[&](uint32_t) { return &camera; }, free, [&](CIDevice*) { ++saved; }});
    // The add dialog takes any 32-bit unsigned value, so 4294967295 passes there but 4294967296
    // does not. The page takes only 0 to 65535.
    EXPECT_EQ(saved, c.pageTakes ? 1 : 0) << c.text;
    if (refusal) { EXPECT_EQ(refusal->field, Field::kRelayPort); }
    // A port that is taken is stored as parsed: " 8554 " becomes 8554.
    if (c.pageTakes) { EXPECT_EQ(camera.GetTransSvrPort(), static_cast<int32_t>(*ParseUnsigned(c.text))); }
  }
  // Parsing itself goes past 65535, so the page's limit is a separate check.
  EXPECT_EQ(ParseUnsigned("65536"), 65536u);
}

TEST(ChoiceLists, SchedulesInTableOrderTriggersByIdWithTheirFirstEntry) {
  std::vector<ScheduleInfo> schedules(2);
  schedules[0].ID = 900;
  schedules[0].Name = "Nights";
  schedules[1].ID = 100;
  schedules[1].Name = "Days";
  TriggerMap triggers;
  // Inserted as 7, then 3, so the trigger order below comes from the ID, not from insertion.
  for (int32_t id : {7, 3}) {
    triggers[id] = std::make_unique<TriggerInfo>();
    triggers[id]->Name = "T" + std::to_string(id);
  }
  // A placeholder with value 0 comes first. Schedules then keep the vector's order (900 before
  // 100), while triggers are ordered by ID.
  EXPECT_EQ(ScheduleChoices(schedules), (ChoiceList{{"Select Schedule", 0}, {"Nights", 900}, {"Days", 100}}));
  EXPECT_EQ(TriggerChoices(triggers), (ChoiceList{{"Select Linkage", 0}, {"T3", 3}, {"T7", 7}}));
  EXPECT_EQ(StreamChoices(), (ChoiceList{{"Main Stream", 0}, {"Sub Stream", 1}}));
  // The placeholder counts, so Days (100) is at index 2; a value not in the list gives -1.
  EXPECT_EQ(IndexOfValue(ScheduleChoices(schedules), 100), 2);
  EXPECT_EQ(IndexOfValue(ScheduleChoices(schedules), 5), -1);
}

}  // namespace
}  // namespace vimra
