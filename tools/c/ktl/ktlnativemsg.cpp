/*
 * Answers questions about a native class's members from its grouped tables of property and method
 * rows. ktlNativeClassMsg fills the caller's record by message: the counts, a member by index, or
 * a member by id. Callers see one id range in which method ids follow the properties, so a method
 * row's id is shifted by the property count on the way out and back on the way in.
 * ktlNativeMemberId and ktlNativeMemberKind apply the same shift to positions, without reading a
 * row.
 */
#include "ktl/ktlnativemsg.h"

#include "ktl/ktlapi.h"

namespace {

constexpr int32_t kMsgCounts = 100;
constexpr int32_t kMsgProperty = 102;
constexpr int32_t kMsgMethod = 104;
constexpr int32_t kMsgById = 105;

bool readOnly(const NativeMemberRow& r) { return (r.flags & 1) != 0; }

int32_t total(int32_t groups, const NativeMemberGroup* g) {
  int32_t n = 0;
  for (int32_t i = 0; i < groups; ++i) n += g[i].rows;
  return n;
}

// Row i over the groups in order, or null past the last.
const NativeMemberRow* rowAt(int32_t groups, const NativeMemberGroup* g, int32_t i) {
  if (i < 0) return nullptr;
  for (int32_t k = 0; k < groups; ++k) {
    // With groups of 3 and 2 rows, i = 4 becomes 1 after the first group and picks the second
    // group's last row.
    if (i < g[k].rows) return &g[k].row[i];
    i -= g[k].rows;
  }
  return nullptr;
}

// Visits rows in group order until visit returns true.
template <class Visit>
void eachRow(int32_t groups, const NativeMemberGroup* g, Visit visit) {
  for (int32_t k = 0; k < groups; ++k)
    for (int32_t i = 0; i < g[k].rows; ++i)
      if (visit(g[k].row[i])) return;
}

void fill(KtlMemberInfo* info, const NativeMemberRow& r, int32_t id, uint8_t kind) {
  info->id = id;
  info->name = r.name;
  info->valueType = r.valueType;
  info->offset = r.offset;
  info->extra = r.extra;
  info->flags = r.flags;
  info->kind = kind;
}

int32_t P(const NativeMemberTable* t) { return total(t->propertyGroups, t->properties); }
int32_t M(const NativeMemberTable* t) { return total(t->methodGroups, t->methods); }

// With 5 properties, method row id 2 goes out as 7; negative ids are kept as they are.
int32_t outsideId(const NativeMemberTable* t, const NativeMemberRow& r) {
  return r.id < 0 ? r.id : r.id + P(t);
}

}  // namespace

int32_t ktlNativeClassMsg(const NativeMemberTable* t, int32_t message, void* record) {
  if (!t || !record) return -1;
  switch (message) {
    case kMsgCounts: {
      auto* c = static_cast<KtlMemberCounts*>(record);
      *c = KtlMemberCounts{};
      c->accessors = c->propertyGroup = P(t);
      c->methods = M(t);
      c->methodGroup = M(t);
      eachRow(t->propertyGroups, t->properties, [&](const NativeMemberRow& r) {
        // Must match the numbering of kMsgMethod: one entry for a read-only property, two for
        // others.
        c->methodGroup += readOnly(r) ? 1 : 2;
        return false;
      });
      return 0;
    }
    case kMsgProperty: {
      auto* info = static_cast<KtlMemberInfo*>(record);
      const NativeMemberRow* r = rowAt(t->propertyGroups, t->properties, info->index);
      if (!r) return -1;
      fill(info, *r, r->id, readOnly(*r) ? 10 : 14);
      return 0;
    }
    case kMsgMethod: {
      auto* info = static_cast<KtlMemberInfo*>(record);
      int32_t i = info->index;
      if (i < 0) return -1;
      if (i < M(t)) {
        const NativeMemberRow* r = rowAt(t->methodGroups, t->methods, i);
        fill(info, *r, outsideId(t, *r), 1);
        return 0;
      }
      // Past the methods come the property entries. With 2 methods, a read-only and then a
      // writable property, index 2 is the first property (kind 2), 3 and 4 are the second (kinds 2
      // and 4), and 5 answers -1.
      i -= M(t);
      int32_t answer = -1;
      eachRow(t->propertyGroups, t->properties, [&](const NativeMemberRow& r) {
        if (i == 0) {
          fill(info, r, r.id, 2);
          answer = 0;
          return true;
        }
        --i;
        if (!readOnly(r)) {
          if (i == 0) {
            fill(info, r, r.id, 4);
            answer = 0;
            return true;
          }
          --i;
        }
        return false;
      });
      return answer;
    }
    case kMsgById: {
      auto* info = static_cast<KtlMemberInfo*>(record);
      const int32_t id = info->id;
      int32_t answer = -1;
      eachRow(t->propertyGroups, t->properties, [&](const NativeMemberRow& r) {
        if (r.id != id) return false;
        fill(info, r, id, readOnly(r) ? 2 : 6);
        answer = 0;
        return true;
      });
      if (answer == 0) return 0;
      // Undoes outsideId's shift; properties were searched first, so they win on an equal id.
      const int32_t local = id < 0 ? id : id - P(t);
      eachRow(t->methodGroups, t->methods, [&](const NativeMemberRow& r) {
        if (r.id != local) return false;
        fill(info, r, outsideId(t, r), 1);
        answer = 0;
        return true;
      });
      return answer;
    }
    default:
      return -1;
  }
}

int32_t ktlNativeMemberId(const NativeMemberTable* t, int32_t index, int32_t kind) {
  if (!t) return -1;
  if (kind == 1) return index;
  if (kind == 0) return P(t) + index;
  return -1;
}

// With 5 properties and 3 methods, id 4 gives kind 1 and index 4, id 7 gives kind 0 and index 2,
// and id 8 gives -1 with index untouched. A negative id gives kind 2 and is itself the index.
int32_t ktlNativeMemberKind(const NativeMemberTable* t, int32_t id, int32_t* index) {
  if (!t) return -1;
  if (id < 0) {
    if (index) *index = id;
    return 2;
  }
  if (id < P(t)) {
    if (index) *index = id;
    return 1;
  }
  if (id - P(t) < M(t)) {
    if (index) *index = id - P(t);
    return 0;
  }
  return -1;
}
