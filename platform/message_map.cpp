// Finding the entry of a message map that takes a message.
#include "platform/message_map.h"

MessageMap::MessageMap(std::initializer_list<MessageMapEntry> entries) : base_(nullptr), entries_(entries) {}

// Only the address of base is kept, so base must outlive this map.
MessageMap::MessageMap(const MessageMap& base, std::initializer_list<MessageMapEntry> entries)
    : base_(&base), entries_(entries) {}

const MessageMapEntry* MessageMap::Find(UINT message, WPARAM wParam, LPARAM lParam) const {
  // Own entries come before the base's, so a derived class overrides them; within one map the
  // first match wins.
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const MessageMapEntry& entry : map->entries_) {
      if (entry.message != message) continue;
      if (message == WM_COMMAND) {
        // For example, wParam 0x000203EE matches id 1006 with code 2 (LBN_DBLCLK).
        if (entry.id == LOWORD(wParam) && entry.code == HIWORD(wParam)) return &entry;
      } else if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && entry.code == header->code && entry.id == header->idFrom) return &entry;
      } else {
        // No id is compared here, so one WM_TIMER entry takes every timer.
        return &entry;
      }
    }
  }
  return nullptr;
}
