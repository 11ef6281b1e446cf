// The program's own strings of the command line and of the message program's notification,
// in the same string table as strings 101 to 103 (LoadStringA).
#pragma once

#include <string>

// 200: the command line's help (--help), one text of several lines.
constexpr unsigned int kCommandHelpString = 200;
// 201: an option that is not known; %s the option.
constexpr unsigned int kUnknownOptionString = 201;
// 202: an option without its value; %s the option.
constexpr unsigned int kMissingValueString = 202;
// 203: a value that the option does not take; %1$s the value, %2$s the option.
constexpr unsigned int kBadValueString = 203;
// 204: an event number without an event; %d the number.
constexpr unsigned int kNoSuchEventString = 204;
// 205: an option whose field the event's frequency does not use; %1$s the option, %2$s the
// frequency's name.
constexpr unsigned int kFieldNotUsedString = 205;
// 206: wake-up asked for where the computer cannot be woken at a set time.
constexpr unsigned int kNoWakeupString = 206;
// 207: a text longer than a stored text may be; %1$s the option, %2$d the most bytes.
constexpr unsigned int kTextTooLongString = 207;
// 208: a description of more than one line.
constexpr unsigned int kDescriptionLinesString = 208;
// 209: an option given without --add, or two commands at once; %s the option.
constexpr unsigned int kOptionOutOfPlaceString = 209;
// 210: the day of the month beyond the month's length; %1$d the day, %2$d the month's days.
constexpr unsigned int kDayBeyondMonthString = 210;
// 215: a text that begins or ends with a blank, which the event file does not keep; %s the
// option.
constexpr unsigned int kBlankAtEndString = 215;
// 216: a request that needs more memory than there is.
constexpr unsigned int kOutOfMemoryString = 216;

// The message program.
// 220: the button and the notification's action that shows the message again in ten minutes.
constexpr unsigned int kSnoozeString = 220;
// 221: the notification's action that brings the message's window forward.
constexpr unsigned int kShowString = 221;
// 222: the window's caption; %s the event's description.
constexpr unsigned int kMessageCaptionString = 222;
// 223: the note under a message cut to what the window shows; %d the kilobytes shown.
constexpr unsigned int kMessageCutString = 223;
// 224: the caption of a message without a description.
constexpr unsigned int kPlainMessageCaptionString = 224;

// Where the events are, and the autostart entry (--where, --help, --autostart).
// 225: the line under --help; %s the event file's path.
constexpr unsigned int kEventsAreInString = 225;
// 226: --autostart on done; %s the autostart entry's path.
constexpr unsigned int kAutostartOnString = 226;
// 227: --autostart off done.
constexpr unsigned int kAutostartOffString = 227;
// 228: --autostart off where there was no entry.
constexpr unsigned int kAutostartWasOffString = 228;
// 229: the autostart entry could not be written or removed; %1$s its path, %2$s the cause.
constexpr unsigned int kAutostartFailedString = 229;

// Registers strings 200 to 229. Safe to call more than once.
void RegisterFeatureStrings();

// The string as a std::string (empty when it is not registered).
std::string FeatureString(unsigned int id);
