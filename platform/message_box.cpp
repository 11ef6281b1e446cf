// Message boxes.
#include "platform/message_box.h"

namespace {
MessageBoxResponder& Responder() {
  static MessageBoxResponder responder;
  return responder;
}
}  // namespace

void SetMessageBoxResponderForTesting(MessageBoxResponder responder) { Responder() = std::move(responder); }

int MessageBoxA(HWND, const char* text, const char* caption, UINT style) {
  if (Responder()) return Responder()(caption ? caption : "", text ? text : "", style);
  return IDOK;
}
