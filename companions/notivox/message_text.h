// The part of a message that the message program shows: at most kShownBytes of its UTF-8
// text, never cut inside a character. A label or text view lays out all it is given, and a
// message of megabytes took minutes and hundreds of megabytes to show.
#pragma once

#include "platform/strings.h"

#include <QString>

#include <cstddef>
#include <string>

constexpr std::size_t kShownBytes = 64 * 1024;

// The message as shown; *cut tells whether anything was left out.
inline QString ShownMessage(const std::string& text, bool* cut) {
  *cut = text.size() > kShownBytes;
  if (!*cut) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The text is shown as UTF-8 whatever it holds: the cut goes back to the first byte of the
  // character it would split.
  const std::size_t end = Utf8CharacterStart(text.data(), kShownBytes);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(end));
}
