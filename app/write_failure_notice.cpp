/*
 * Turns a failed profile write, reported through the write observer, into a stored text that
 * WriteFailureText hands out and one message posted to the main window.
 */
#include "app/write_failure_notice.h"

#include "app/event_file_watch.h"
#include "core/text_library.h"
#include "platform/main_window.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "res/resource_ids.h"

#include <cstdio>

namespace {

bool lastWriteFailed = false;
std::string failureText;

void OnProfileWrite(const std::string& file, bool written, const std::string& reason) {
  NoteOwnEventFileWrite(file, written);
  if (written) {
    lastWriteFailed = false;
    return;
  }
  // In a run of failures the first text stays; the next write that succeeds arms the notice again.
  if (lastWriteFailed) return;
  lastWriteFailed = true;
  char text[1024];
  std::snprintf(text, sizeof text, GetText(kNotSavedText), file.c_str(), reason.c_str());
  failureText = text;
  // Posted: the write may be in the middle of a walk, which goes on undisturbed.
  PostMessageA(AfxGetMainWnd(), WM_SCHED_WRITEFAILED, 0, 0);
}

}  // namespace

void WatchEventFileWrites() {
  lastWriteFailed = false;
  SetProfileWriteObserver(OnProfileWrite);
}

const std::string& WriteFailureText() { return failureText; }
