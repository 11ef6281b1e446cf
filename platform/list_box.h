// List boxes, with their style bits and messages, and the wrapper CListBox.
#pragma once

#include "platform/window.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The window class name of list boxes in a dialog template.
inline constexpr const char* WC_LISTBOX = "ListBox";

// List box styles.
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_USETABSTOPS = 0x80;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;

// List box messages.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr LRESULT LB_ERR = -1;

// Lines gathered for one insertion into a list (CListBox::AddLines), kept as the list keeps them
// (their bytes, one after the other), so that the list takes them as they are.
class ListBoxLines {
public:
  ListBoxLines();
  ~ListBoxLines();
  ListBoxLines(const ListBoxLines&) = delete;
  ListBoxLines& operator=(const ListBoxLines&) = delete;
  void Add(std::string_view line);  // the line's bytes, as AddString takes them
  std::size_t Count() const;
  struct Texts;  // the lines as the list keeps them

private:
  friend class CListBox;
  std::unique_ptr<Texts> texts_;
};

class CListBox : public CWnd {
public:
  int AddString(const char* text);
  // Appends the lines, and leaves lines empty: what AddString of each in turn would do, the
  // list laid out once for all of them. The number of lines of the list after it, LB_ERR when
  // there is no list.
  int AddLines(ListBoxLines& lines);
  int DeleteString(UINT index);  // the count left, LB_ERR for a bad index
  int GetCount() const;
  int SetCurSel(int index);  // LB_ERR when the index is no line (also for -1)
  int GetCurSel() const;     // LB_ERR when none
  void ResetContent();
  // Tab stops in dialog units of the list's font from the line's left edge; none: every 32
  // units; one: every that many units.
  BOOL SetTabStops(int count, const int* stops);
  int GetText(int index, char* buffer) const;
  void GetText(int index, std::string& text) const;
  int GetTextLen(int index) const;
  // Where the list draws the tab-separated columns of line index: the x of each column in
  // pixels from the text's left edge. Column k starts at the k-th tab stop and ends a little
  // before the next one (the last at the list's right edge).
  std::vector<int> ColumnPositions(int index) const;
  // The text each column of line index shows: whole, or cut with an ellipsis where it is too
  // long for its place (its tooltip then shows it whole). GetText gives the whole line.
  std::vector<std::string> ColumnTexts(int index) const;
};
