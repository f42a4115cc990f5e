// A fresh system database with a device store and a schedule store over a
// recording main frame, the message boxes answered by the test, and the
// devices and schedules the configuration tests start from.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "AppMessage.h"
#include "COV_SentinelApp.h"
#include "Database.h"
#include "DeviceFakes.h"
#include "DeviceStore.h"
#include "QtApp.h"
#include "Schema.h"
#include "ScheduleStore.h"
#include "TestSupport.h"
#include "UserRight.h"
#include "FreshDatabases.h"

namespace vimra::test {

class ConfigTest : public WithQtApp<QApplication> {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    theApp.m_strCurUser = "admin";
    SetMessageHandlerForTest([this](MessageKind, const std::string& text) {
      shown_.push_back(text);
      return answer_;
    });
    store_ = std::make_unique<DeviceStore>(frame_);
    store_->LoadDevices();
  }
  void TearDown() override {
    SetMessageHandlerForTest(nullptr);
    store_.reset();
    db::CloseSystemDb();
  }

  static void Sql(const std::string& sql, const db::SqlParams& params = {}) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), sql, params), 1) << sql;
  }
  static void SetRights(uint32_t rights) { Sql("UPDATE [USER] SET [OPERATE] = ?", {rights}); }
  // A column of a device's row, as text; "<none>" without the row.
  static std::string Column(uint32_t id, const std::string& column) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [" + column + "] AS [v] FROM [Device] WHERE [ID] = ?", {id}) ||
        rs.IsEOF())
      return "<none>";
    return rs.Text("v");
  }
  static int Rows() {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT count(*) AS [n] FROM [Device]")) return -1;
    return rs.Int("n");
  }

  // A stored IP camera or video server (with channels), made as the add
  // dialog would.
  CIDevice* AddCamera(const std::string& name, const std::string& host = "10.0.0.9") {
    auto camera = std::make_unique<CIPCamera>();
    camera->SetID(store_->TakeDeviceId());
    camera->SetName(name.c_str());
    camera->SetHost(host.c_str());
    EXPECT_EQ(store_->InsertDevice(camera.get()), 1);
    return camera.release();
  }
  CIDevice* AddServer(const std::string& name, int channels) {
    auto server = std::make_unique<CDVS>();
    server->SetID(store_->TakeDeviceId());
    server->SetName(name.c_str());
    server->SetHost("10.0.0.5");
    std::vector<std::unique_ptr<CChannel>> made;
    for (int i = 0; i < channels; ++i) {
      auto ch = std::make_unique<CChannel>();
      ch->SetID(store_->TakeDeviceId());
      ch->SetName((name + " Channel " + std::to_string(i + 1)).c_str());
      ch->SetChannelNum(i);
      ch->SetParent(server.get());
      server->AddChannel(ch.get(), i);
      made.push_back(std::move(ch));
    }
    EXPECT_EQ(store_->InsertDevice(server.get()), 1);
    for (auto& ch : made) ch.release();
    return server.release();
  }
  // A record schedule and a linkage in the stores (memory only).
  void AddSchedule(int32_t id, const std::string& name) {
    ScheduleInfo s;
    s.ID = id;
    s.Name = name;
    schedules_.Schedules().push_back(s);
  }
  void AddTrigger(int32_t id, const std::string& name) {
    auto t = std::make_unique<TriggerInfo>();
    t->ID = id;
    t->Name = name;
    schedules_.Triggers()[id] = std::move(t);
  }

  // Saves what the user sees under build-test/screenshots.
  static QImage Screenshot(QWidget* widget, const std::string& name) {
    const QImage image = widget->grab().toImage();
    image.save(QString::fromStdString(std::string(VIMRA_SCREENSHOT_DIR) + "/" + name + ".png"));
    return image;
  }

  TempHome home_;
  FakeMainFrame frame_;
  std::unique_ptr<DeviceStore> store_;
  ScheduleStore schedules_{frame_};
  std::vector<std::string> shown_;  // message boxes, in order
  int answer_ = 1;                  // their answer (1 OK)
};

}  // namespace vimra::test
