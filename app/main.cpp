// The scheduler's entry point. A command of the command line runs here, with Qt Core and the
// layers below the windows only (no window, no display); any other start loads the window's
// module (app/window_module.h) and hands it the start, in this same process.
#include "app/command_line.h"
#include "app/window_module.h"
#include "companions/power_driver/power_driver_install.h"
#include "platform/messages.h"
#include "platform/process.h"  // CompanionProgramTrusted, StartSideThread
#include "platform/program_path.h"
#include "platform/translation.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the window's module runs before the process ends through _exit(); nothing for a command.
void (*windowProcessEnd)() = nullptr;

// The window's first text is measured in a font that the toolkit finds through fontconfig, and
// fontconfig's first call reads its configuration: the files of /etc/fonts and the caches of
// every font folder, about 5 ms, as long as the window's own start after the module's load. A
// side thread reads it while the module's libraries load; the toolkit then finds it read. The
// library is loaded first, here (two loads at once would wait for each other): it is the
// toolkit's own, which the module's load then finds loaded. Without it (a toolkit without
// fontconfig) nothing is started. True when the thread runs, to be waited for.
void* ReadFontConfiguration(void* init) {
  reinterpret_cast<int (*)()>(init)();  // FcInit
  return nullptr;
}
bool ReadFontConfigurationMeanwhile(pthread_t* thread) {
  void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
  void* init = library ? ::dlsym(library, "FcInit") : nullptr;
  return init && StartSideThread(ReadFontConfiguration, init, thread);
}

// Loads the window's module from the program's folder and starts the window; a module that is
// missing or damaged, or one that another user could have put there or changed (it would run
// as this user), is told, and the start fails.
int StartWindow(int argc, char** argv) {
  const std::string module = ProgramDirectory() + kWindowModuleFile;
  if (::access(module.c_str(), F_OK) == 0 && !CompanionProgramTrusted(module)) {
    std::fprintf(stderr,
                 "scheduler: the window cannot be started: %s: another user could have put it there or changed it\n",
                 module.c_str());
    return 1;
  }
  pthread_t fonts;
  const bool readingFonts = ::access(module.c_str(), F_OK) == 0 && ReadFontConfigurationMeanwhile(&fonts);
  void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowEntryName)) : nullptr;
  // Before the window changes the environment, which fontconfig reads.
  if (readingFonts) pthread_join(fonts, nullptr);
  if (!entry) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "scheduler: the window cannot be started: %s\n", why ? why : module.c_str());
    return 1;
  }
  return entry(argc, argv, &windowProcessEnd);
}

}  // namespace

// The Wayland toolkit ends the process with _exit() when the compositor goes away (the normal
// end of a sway session), which skips exit()'s handlers: this definition, exported from the
// program (CMakeLists.txt), is the one the toolkit calls, and lets the window disarm its
// wake-up alarm first. Every other caller, a forked child among them, goes straight on.
extern "C" [[noreturn]] void _exit(int status) {
  if (windowProcessEnd) windowProcessEnd();
  std::_Exit(status);
}

// A command has no main window: the layers below that would tell it something (the expiry of
// an event, a failed write) find none, and their message is not delivered.
CWnd* AfxGetMainWnd() { return nullptr; }

LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageA(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!IsCommandLineCommand(arguments)) return StartWindow(argc, argv);
  // While TZ is unset the C library looks at the zone's file again at every conversion of a
  // local time (a stat of /etc/localtime each, thousands for a long list). A command ends within
  // moments and need not follow a change of the zone: it names that file, read once.
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("Scheduler");
  // Its messages and the list's texts come in the user's language, as the window's do.
  InstallTranslations(ProgramDataDirectory());
  InstallPowerDriverWithoutSession();
  std::string out, error;
  // The output is written as it is made: a long list is never held whole.
  int status = RunCommandLine(arguments, &out, &error, [](std::string& piece) {
    std::fwrite(piece.data(), 1, piece.size(), stdout);
    piece.clear();
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputs(error.c_str(), stderr);
  return status;
}
