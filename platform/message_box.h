// Message boxes: a QMessageBox with the platform's styles and answers, and two ways to answer
// them without a user: a responder set by tests, and SCHEDULE_UNATTENDED=FILE, which appends
// each box to FILE as one line (caption, a tab, the text with each line break as a blank)
// and answers OK at once.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

class CWnd;
using HWND = CWnd*;

// Styles beyond win_types.h, and the masks that split a style.
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box modal to owner (or to the application when owner is null) and returns the
// answer: IDOK, IDCANCEL (MB_OKCANCEL; also Escape and the close box), IDYES or IDNO.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style);

// The responder gets caption, text and style and gives the answer; an empty function restores
// the real boxes.
using MessageBoxResponder = std::function<int(const std::string& caption, const std::string& text, UINT style)>;
void SetMessageBoxResponderForTesting(MessageBoxResponder responder);
