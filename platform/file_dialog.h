// The file-open dialog: GetOpenFileNameA with its record, shown as a QFileDialog.
//
// The filter list is pairs of NUL-terminated strings, a display text and a pattern ("*.exe",
// several joined by ';'), ended by an empty display text; nFilterIndex counts the pairs from
// 1. Programs on this system carry no file-name extension, so no name pattern can pick them
// out: the pattern "*" alone therefore lists the executable files (and the folders that lead
// to them) instead of every file.
#pragma once

#include "platform/win_types.h"

#include <functional>

class CWnd;
using HWND = CWnd*;

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The pattern that stands for the executable files.
inline constexpr const char* kExecutableFilesPattern = "*";

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  const char* lpstrFilter;
  DWORD nFilterIndex;  // in: the pair selected at first; out: the pair in use at the end
  char* lpstrFile;     // in: the initial file name (may be empty); out: the full path
  DWORD nMaxFile;
  char* lpstrFileTitle;  // out: the file name without its folder (may be null)
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;  // null: the dialog's own title
  DWORD Flags;
};

// Runs the dialog modal to its owner. TRUE when the user picked a file: lpstrFile holds its
// full path and lpstrFileTitle its name. FALSE when the user cancelled, or when the path does
// not fit lpstrFile (a cut path would name another file); the buffers are then unchanged.
BOOL GetOpenFileNameA(OPENFILENAMEA* record);

// Tests answer the dialog here: the function gets the record as the caller filled it, may
// write the answer into it, and returns what GetOpenFileNameA returns. An empty function
// restores the real dialog.
void SetOpenFileDialogForTesting(std::function<bool(OPENFILENAMEA*)> answer);
