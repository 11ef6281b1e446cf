/*
 * Converts between the 28-byte request block and DriverWords, and passes each request to the
 * driver's Command, Read or Write. Control checks the code and both buffers before it touches the
 * output, then decodes, dispatches on the operation word and encodes the reply.
 */
#include "companions/power_driver/driver_protocol.h"

namespace {

DWORD LoadWord(const unsigned char* bytes) {
  // Each byte is widened before its shift, as a high byte shifted as int could reach the sign bit.
  // Bytes 07 23 00 00 give 0x2307.
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

void StoreWord(DWORD word, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

}  // namespace

DriverWords DecodeDriverBlock(const void* block) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  DriverWords words;
  // The table order is the block layout: operation, at index 3, sits at byte 12. EncodeDriverBlock
  // must list the same order.
  DWORD* fields[] = {&words.function,  &words.reserved1, &words.value, &words.operation,
                     &words.reserved4, &words.reserved5, &words.flags};
  for (int i = 0; i < 7; ++i) *fields[i] = LoadWord(bytes + 4 * i);
  return words;
}

void EncodeDriverBlock(const DriverWords& words, void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  const DWORD fields[] = {words.function,  words.reserved1, words.value, words.operation,
                          words.reserved4, words.reserved5, words.flags};
  for (int i = 0; i < 7; ++i) StoreWord(fields[i], bytes + 4 * i);
}

BOOL PowerDriverProtocol::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  if (code != DRIVER_CONTROL_CODE || !in || !out || inSize < DRIVER_REQUEST_SIZE || outSize < DRIVER_REQUEST_SIZE)
    return FALSE;

  // A full copy is taken before out is written, so both pointers may name the same buffer.
  const DriverWords request = DecodeDriverBlock(in);
  DriverAnswer answer;
  switch (request.operation) {
    case DRIVER_OP_COMMAND: answer = Command(request.function, request.value); break;
    case DRIVER_OP_READ: answer = Read(request.function, request.value); break;
    case DRIVER_OP_WRITE: answer = Write(request.function, request.value); break;
    default: answer = {request.value, DRIVER_FLAG_FAILED}; break;
  }

  DriverWords reply = request;
  reply.value = answer.value;
  reply.flags = answer.flags;
  EncodeDriverBlock(reply, out);
  if (returned) *returned = DRIVER_REQUEST_SIZE;
  return TRUE;  // the request was answered; whether it worked is in Flags
}
