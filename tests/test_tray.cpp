// The notification area: icons per window and id, their tips, the mouse messages posted to
// the window and the context menu.
#include "platform/tray.h"
#include "res/program_icon.h"
#include "res/resource_ids.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives Shell_NotifyIconA with hand-built records and reads the outcome back through the
// ForTesting functions. The fixture creates one RecordingWindow per test, Notify fills a record
// for it, and the window's received list collects what the notification area reports. Mouse
// messages reach that list only once QCoreApplication::processEvents has run, while menu commands
// are there as soon as trigger returns. TearDown deletes ids 0 and 1 only, so a test that adds
// another id or uses another window has to see to that icon itself.
constexpr UINT kCallback = WM_USER + 102;

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message& other) const {
    return message == other.message && wParam == other.wParam && lParam == other.lParam;
  }
};

// A window that notes every message it gets.
class RecordingWindow : public CWnd {
public:
  // Keeps just the callback and system commands, so other window traffic cannot upset the exact
  // comparisons of received. The base class is not called: SC_CLOSE, for instance, is noted but
  // not carried out, and the window lives on for the next command.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kCallback || message == WM_SYSCOMMAND) received.push_back({message, wParam, lParam});
    return 0;
  }
  std::vector<Message> received;
};

// Sets all three flags even when icon or tip is null, so a null is passed on as an empty value and
// not as a field to leave alone.
NOTIFYICONDATAA Record(HWND window, UINT id, HICON icon, const char* tip) {
  NOTIFYICONDATAA data{};
  data.cbSize = 88;
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallback;
  data.hIcon = icon;
  // Copies at most 63 bytes into the 64-byte field; the zeroed struct supplies the terminator. A
  // test that needs a full, unterminated field has to write szTip itself.
  if (tip) std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
  return data;
}

class TrayTest : public ::testing::Test {
protected:
  // A fatal failure here makes the test framework skip the test body, so the tests can rely on a
  // created window.
  void SetUp() override { ASSERT_TRUE(window.Create("tray owner")); }
  void TearDown() override {
    // Deletes both ids whether or not the test added them; for an absent icon the call merely
    // returns FALSE, which is ignored. This comes before DestroyWindow, while the window named in
    // the record still exists.
    for (UINT id : {0u, 1u}) {
      NOTIFYICONDATAA data = Record(&window, id, nullptr, nullptr);
      Shell_NotifyIconA(NIM_DELETE, &data);
    }
    window.DestroyWindow();
  }
  BOOL Notify(DWORD operation, UINT id, HICON icon = nullptr, const char* tip = nullptr) {
    NOTIFYICONDATAA data = Record(&window, id, icon, tip);
    return Shell_NotifyIconA(operation, &data);
  }
  RecordingWindow window;
};

TEST_F(TrayTest, AddModifyAndDeleteAsTheHidingOfTheMainWindowDoesThem) {
  ASSERT_TRUE(Notify(NIM_ADD, 0));
  TrayIconState state = TrayIconStateForTesting(&window, 0);
  EXPECT_TRUE(state.exists);
  EXPECT_FALSE(state.hasIcon);
  EXPECT_EQ(state.tip, "");
  EXPECT_EQ(state.callbackMessage, kCallback);

  {
    // The caller destroys its icon right after the call; the notification area keeps a copy.
    IconObject icon{ProgramIcon(), 16, 16, false};
    EXPECT_TRUE(Notify(NIM_MODIFY, 0, &icon, "Scheduler - 05/03/01 10:30"));
  }
  // The block has ended and its icon object is destroyed, so hasIcon can hold only if the entry
  // does not depend on the caller's object.
  state = TrayIconStateForTesting(&window, 0);
  EXPECT_TRUE(state.hasIcon);
  EXPECT_EQ(state.tip, "Scheduler - 05/03/01 10:30");

  // Shown again and hidden again: the add fails, the modify updates the tip.
  EXPECT_FALSE(Notify(NIM_ADD, 0));
  IconObject icon{ProgramIcon(), 16, 16, false};
  EXPECT_TRUE(Notify(NIM_MODIFY, 0, &icon, "Scheduler - 05/03/01 10:31"));
  EXPECT_EQ(TrayIconStateForTesting(&window, 0).tip, "Scheduler - 05/03/01 10:31");

  EXPECT_TRUE(Notify(NIM_DELETE, 0));
  EXPECT_FALSE(TrayIconStateForTesting(&window, 0).exists);
  EXPECT_FALSE(Notify(NIM_DELETE, 0));
  // This icon object is still in scope, so the modify fails for want of an entry and not because
  // of its handle.
  EXPECT_FALSE(Notify(NIM_MODIFY, 0, &icon, "gone"));
  EXPECT_FALSE(TrayIconStateForTesting(&window, 0).exists) << "a modify never adds";
}

TEST_F(TrayTest, IconsAreKeptPerIdAndOnlyForLiveWindows) {
  ASSERT_TRUE(Notify(NIM_ADD, 0, nullptr, "zero"));
  ASSERT_TRUE(Notify(NIM_ADD, 1, nullptr, "one"));
  EXPECT_TRUE(Notify(NIM_DELETE, 1));
  EXPECT_EQ(TrayIconStateForTesting(&window, 0).tip, "zero");

  NOTIFYICONDATAA orphan = Record(nullptr, 0, nullptr, "no window");
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &orphan));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
  EXPECT_FALSE(Shell_NotifyIconA(7, &orphan)) << "unknown operation";

  // A window that went without removing its icon: the icon goes when it is touched.
  RecordingWindow gone;
  ASSERT_TRUE(gone.Create("gone"));
  NOTIFYICONDATAA data = Record(&gone, 0, nullptr, "left behind");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  gone.DestroyWindow();
  // The C++ object outlives its window, so it can still serve as the key here and its list can be
  // checked. Events are processed before that check because a posted message would not show up
  // earlier.
  ActivateTrayIconForTesting(&gone, 0, QSystemTrayIcon::Trigger);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gone.received.empty());
  EXPECT_FALSE(TrayIconStateForTesting(&gone, 0).exists);
}

TEST_F(TrayTest, OnlyTheFieldsTheFlagsNameAreTaken) {
  ASSERT_TRUE(Notify(NIM_ADD, 0, nullptr, "first tip"));
  NOTIFYICONDATAA data = Record(&window, 0, nullptr, "second tip");
  // Narrows the three flags set by Record to the tip alone. The null icon and the WM_USER + 1
  // callback are still in the record but must be ignored, so the callback stays kCallback.
  data.uFlags = NIF_TIP;
  data.uCallbackMessage = WM_USER + 1;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  TrayIconState state = TrayIconStateForTesting(&window, 0);
  EXPECT_EQ(state.tip, "second tip");
  EXPECT_EQ(state.callbackMessage, kCallback);
}

// All cases modify the same icon in turn. The last two fields are both 64 bytes long: with 61 z, a
// two-byte character and w, the character ends exactly at byte 63 and only w is lost; with 61 z
// and a three-byte character, the cut leaves two of its bytes, which go as well, so 61 remain.
TEST_F(TrayTest, TipKeepsAtMost63BytesAndNoBrokenCharacter) {
  const std::string sixtyThree(63, 'x');
  struct Case {
    std::string field;  // the 64 bytes as the caller leaves them (no terminator when full)
    std::string kept;
  } cases[] = {
      {"short", "short"},
      {sixtyThree, sixtyThree},
      {std::string(64, 'y'), std::string(63, 'y')},
      // "é" is two bytes; one that would straddle the 63rd byte goes whole.
      {std::string(62, 'z') + "\xC3\xA9", std::string(62, 'z')},
      {std::string(61, 'z') + "\xC3\xA9" + "w", std::string(61, 'z') + "\xC3\xA9"},
      // A three-byte character cut after its second byte.
      {std::string(61, 'z') + "\xE2\x82\xAC", std::string(61, 'z')},
  };
  ASSERT_TRUE(Notify(NIM_ADD, 0));
  for (const Case& c : cases) {
    NOTIFYICONDATAA data = Record(&window, 0, nullptr, nullptr);
    // Copies raw bytes so that a 64-byte case leaves no terminator. Shorter cases end in the zeros
    // that Record left, and the minimum keeps the copy inside the field.
    std::memcpy(data.szTip, c.field.data(), std::min(c.field.size(), sizeof data.szTip));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_EQ(TrayIconStateForTesting(&window, 0).tip, c.kept) << c.field;
  }
}

TEST_F(TrayTest, MouseActionsArePostedToTheWindowWithIdAndMouseMessage) {
  // Id 1 makes the id visible in wParam, where 0 could not be told from an unset value.
  ASSERT_TRUE(Notify(NIM_ADD, 1));
  const struct {
    QSystemTrayIcon::ActivationReason reason;
    UINT mouseMessage;  // 0: nothing is posted
  } cases[] = {
      {QSystemTrayIcon::Trigger, WM_LBUTTONDOWN},
      {QSystemTrayIcon::DoubleClick, WM_LBUTTONDBLCLK},
      {QSystemTrayIcon::Context, WM_RBUTTONDOWN},
      {QSystemTrayIcon::MiddleClick, 0},
      {QSystemTrayIcon::Unknown, 0},
  };
  for (const auto& c : cases) {
    window.received.clear();
    ActivateTrayIconForTesting(&window, 1, c.reason);
    EXPECT_TRUE(window.received.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    std::vector<Message> expected;
    // The id travels in wParam and the mouse message in lParam, so a double click gives
    // {kCallback, 1, WM_LBUTTONDBLCLK}. For a 0 entry the expected list stays empty, which demands
    // silence.
    if (c.mouseMessage) expected.push_back({kCallback, 1, static_cast<LPARAM>(c.mouseMessage)});
    EXPECT_EQ(window.received, expected) << "reason " << c.reason;
  }
}

TEST_F(TrayTest, ContextMenuIsTheSystemMenuAndSendsItsCommands) {
  CMenu* systemMenu = window.GetSystemMenu(FALSE);
  systemMenu->AppendMenu(MF_SEPARATOR);
  systemMenu->AppendMenu(MF_STRING, kAboutCommand, "&About kalmo32...");
  ASSERT_TRUE(Notify(NIM_ADD, 0));

  QMenu* menu = TrayMenuForTesting(&window, 0);
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"&Restore", "Mi&nimize", "&Close", "-", "&About kalmo32..."}));

  // Runs parallel to the menu's actions: index 3 is the separator, whose 0 is skipped, and index 4
  // is the appended command. A change to the menu needs the same change here and in the loop
  // bound.
  const UINT commands[] = {SC_RESTORE, SC_MINIMIZE, SC_CLOSE, 0, kAboutCommand};
  for (int i = 0; i < 5; ++i) {
    if (commands[i] == 0) continue;
    window.received.clear();
    menu->actions()[i]->trigger();
    EXPECT_EQ(window.received, (std::vector<Message>{{WM_SYSCOMMAND, commands[i], 0}})) << texts[i];
  }
}

}  // namespace
