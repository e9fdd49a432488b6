// LiveList: an intrusive doubly linked list of the objects of one kind
// that still live.  Objects come and go in any order, so appending,
// removing and counting take constant time; a walk goes from the oldest.
// An element carries a LiveLink; a link that is in no list has linked 0,
// and removing it changes nothing.
#pragma once

#include <cstdint>

struct LiveLink {
  LiveLink* prev;
  LiveLink* next;
  uint8_t linked;
};

struct LiveList {
  LiveLink* first;
  LiveLink* last;
  int32_t count;
};

inline void liveInit(LiveList* list) {
  list->first = list->last = nullptr;
  list->count = 0;
}

inline void liveAppend(LiveList* list, LiveLink* link) {
  link->prev = list->last;
  link->next = nullptr;
  link->linked = 1;
  if (list->last)
    list->last->next = link;
  else
    list->first = link;
  list->last = link;
  ++list->count;
}

inline void liveRemove(LiveList* list, LiveLink* link) {
  if (!link->linked) return;
  if (link->prev)
    link->prev->next = link->next;
  else
    list->first = link->next;
  if (link->next)
    link->next->prev = link->prev;
  else
    list->last = link->prev;
  link->prev = link->next = nullptr;
  link->linked = 0;
  --list->count;
}
