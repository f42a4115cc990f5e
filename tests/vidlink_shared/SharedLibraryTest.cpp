// Regression: the window registry was linked statically into libvidlink.so
// and into the programs, so a window the program registered was unknown to
// the library: no picture and no posted notification ever reached it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "DevSim.h"
#include "FakeWindow.h"
#include "MediaStreamer.h"
#include "Vidlink.h"

using namespace vimra;

TEST(SharedLibrary, WindowsOfTheProgramReceivePicturesAndNotifications) {
  devsim::DevSim sim;
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  // No callback: notifications are posted to the notify window.
  ASSERT_EQ(OVNET_Startup(0, 0, nullptr, 0), 1);

  auto video = FakeWindow::Create(352, 288);
  auto notify = FakeWindow::Create(10, 10);
  OVNET_ClientInfo info;
  std::memset(&info, 0, sizeof info);
  info.transport = OVNET_TRANSPORT_RTSP_TCP;
  info.view = 1;
  info.channel = 1;
  info.videoWnd = reinterpret_cast<OVNET_HWND>(video->Handle());
  info.notifyWnd = reinterpret_cast<OVNET_HWND>(notify->Handle());
  info.notifyMsg = WM_USER + 7;
  std::snprintf(info.host, sizeof info.host, "127.0.0.1:%u", sim.Port());
  std::snprintf(info.user, sizeof info.user, "%s", sim.Options().user.c_str());
  std::snprintf(info.password, sizeof info.password, "%s", sim.Options().password.c_str());

  OVNET_HANDLE h = OVNET_ClientStart(&info);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(notify->WaitForMessages(2, 20000));
  EXPECT_TRUE(video->WaitForPresents(1, 20000));
  OVNET_ClientStop(h);
  OVNET_Cleanup();

  auto messages = notify->Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].msg, WM_USER + 7);
  EXPECT_EQ(messages[0].wParam, 1u);  // class 1: connection state
  EXPECT_EQ(messages[0].lParam, 1);   // connecting
  EXPECT_EQ(messages[1].lParam, 0);   // playing
}
