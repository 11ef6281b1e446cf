// Window classes as the single-instance registry: registering a class name claims it for this
// user's session, and a later start finds the running instance by connecting to it.
//
// The claim is a lock file and a local socket in a folder of the user's own that no other user
// may write: the session's runtime folder (XDG_RUNTIME_DIR), or where that is unset or open to
// others /run/user/UID, or else a folder "scheduler-HOST" that the program makes (mode 0700)
// in the user's cache folder (XDG_CACHE_HOME or ~/.cache). Another user can neither take the
// name first nor plant a socket there, so nothing of another user's is taken for a running
// instance. The lock dies with the process that holds it: a socket left by an instance that
// was killed is stale and is replaced, and of two starts at the same moment exactly one can
// register. Each test run that sets its own XDG_RUNTIME_DIR has names of its own.
//
// Only connections from the same user id are served, and only a server of the same user id
// counts as a running instance.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  LRESULT (*lpfnWndProc)(void* window, UINT message, WPARAM wParam, LPARAM lParam);
  int cbClsExtra;
  int cbWndExtra;
  void* hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  void* hIconSm;
};

// Claims the class name for this session. FALSE when the name is empty or already held, by
// this process or by a live other one, or when the user has no private folder for it (said
// on stderr).
BOOL RegisterClassExA(const WNDCLASSEXA* windowClass);
// Gives the name up; FALSE when this process did not hold it.
BOOL UnregisterClassA(const char* className, void* instance);

// Stands for the main window of another running instance.
class InstanceWindow {
public:
  explicit InstanceWindow(std::string className) : className_(std::move(className)) {}
  const std::string& ClassName() const { return className_; }
  // Asks that instance to come to the front (RequestActivation).
  bool Activate(const std::string& token = "") const;

private:
  std::string className_;
};

// The running instance of another process that holds the class name, or nullptr. The object
// is the process's own and stays valid; the same class name always gives the same object.
InstanceWindow* FindInstanceWindow(const char* className);
bool FindRunningInstance(const char* className);

// Asks the instance holding the class name to come to the front and waits briefly for its
// acknowledgement; true once the instance has run its activation handler. False when no
// other instance holds the name or it did not answer in time. The token, when given, is the
// desktop's permission for this start to bring a window forward (XDG_ACTIVATION_TOKEN on
// Wayland), handed on for the instance to use: up to 150 visible ASCII characters, else it
// is left out.
bool RequestActivation(const char* className, const std::string& token = "");

// What this process does when a later start asks it to come to the front. Runs on the
// thread that registered the class (the user-interface thread), before the acknowledgement.
void SetActivationHandler(std::function<void()> handler);
// While the handler runs: the activation token the later start passed, or "".
std::string ActivationToken();

// The private folder for this session's names, or "" when the user has none (for tests and
// diagnostics).
std::string InstanceFolder();
// The socket's path for a class name in the current session, or "" without a private folder
// (for tests and diagnostics). The lock file is the same path with ".lock".
std::string InstanceSocketName(const char* className);
