// A driver command table of the test's own: one executed statement whose
// result sets are given as rows of cells, fetched into the bindings the
// recordset sends exactly as a driver writes them (values, then -2 or the
// length in the indicator).  It counts its fetches and can be told to fail.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ktdproto.h"

namespace fake {

// Serves canned result sets through functions with the driver's signatures, so a recordset can run
// without a database. A handle is simply a Command pointer cast to the handle type, and the
// Command holds the state the functions share. bind stores a binding list under a new id; fetch
// moves the cursor and copies the cells of that row to the addresses in the list; moreResults
// steps to the next set. results needs at least one entry before describe or fetch, which index it
// unchecked.
struct Column {
  std::string name;
  uint32_t type;
  int32_t size;
};

using Cell = std::optional<std::string>;  // raw value bytes; empty for NULL
using Row = std::vector<Cell>;

struct ResultSet {
  std::vector<Column> columns;
  std::vector<Row> rows;
};

// Copies the value's own bytes in host order, so an int32_t gives a cell of 4 bytes and fetch
// reports 4 as its length.
template <typename T>
Cell bytes(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// The terminating zero is part of the cell: "abc" takes 4 bytes, and its indicator becomes 4, not
// 3.
inline Cell text(const std::string& s) { return s + std::string(1, '\0'); }

struct Command {
  std::vector<ResultSet> results;
  size_t current = 0;
  int32_t cursor = -1;  // row index of the cursor; -1 before the first
  std::map<int32_t, std::vector<tagKTDBINDING>> bindings;
  int32_t nextId = 1;
  int32_t boundId = -1;
  // Counts every call of fetch, including those that fail or run off either end.
  int fetches = 0;
  // Compared after the count is raised, so 1 fails the very first fetch; the default -1 matches
  // none.
  int failFetchAt = -1;  // the fetch number that fails with 4
  int32_t cursorType = 0;
  const char* dbms = "PostgreSQL";
  std::string sqlText = "SELECT * FROM T";  // attributes 11 and 32
  std::vector<std::string> executedWith;    // parameter bytes of the last execute
};

inline Command* self(KTDHCM__* h) { return reinterpret_cast<Command*>(h); }

// Answers in two steps: without items, or with too small a count, it only writes the number of
// columns, and the caller comes back with room for them.
inline int32_t describe(KTDHCM__* h, int32_t, int32_t* count, tagKTDDESCRIBEITEM* items) {
  const ResultSet& r = self(h)->results[self(h)->current];
  if (items == nullptr || *count < int32_t(r.columns.size())) {
    *count = int32_t(r.columns.size());
    return 3;
  }
  for (size_t i = 0; i < r.columns.size(); ++i) {
    tagKTDDESCRIBEITEM& it = items[i];
    it.ordinal = int32_t(i + 1);
    it.kind = 3;
    it.valueType = r.columns[i].type;
    it.size = r.columns[i].size;
    it.nullability = 3;
    it.decimalDigits = 0;
    std::snprintf(it.name, sizeof it.name, "%s", r.columns[i].name.c_str());
  }
  return 3;
}

// The list is copied, so the caller's array may go, but the data and indicator pointers in it must
// stay valid for later fetches.
inline int32_t bind(KTDHCM__* h, int32_t count, tagKTDBINDING* b, int32_t* id) {
  Command* c = self(h);
  *id = c->nextId++;
  c->bindings[*id].assign(b, b + count);
  return 3;
}

inline int32_t fetch(KTDHCM__* h, int32_t id, int32_t orientation, int32_t offset,
                     int32_t* obtained) {
  Command* c = self(h);
  ++c->fetches;
  // A forced failure leaves the cursor and *obtained untouched.
  if (c->fetches == c->failFetchAt) return 4;
  const ResultSet& r = c->results[c->current];
  int32_t n = int32_t(r.rows.size()), at = c->cursor;
  switch (orientation) {
    case KTDFETCH_NEXT:
      at = at + 1;
      break;
    case KTDFETCH_PRIOR:
      at = at - 1;
      break;
    case KTDFETCH_FIRST:
      at = 0;
      break;
    case KTDFETCH_LAST:
      at = n - 1;
      break;
    case KTDFETCH_ABSOLUTE:
      // Offsets count from 1: offset 1 is row 0, and offset 0 lands before the first row.
      at = offset - 1;
      break;
    case KTDFETCH_RELATIVE:
      at = at + offset;
      break;
    default:
      return 64;
  }
  *obtained = 1;
  // Running off an end parks the cursor just outside the rows. With 3 rows, repeated NEXT stays at
  // 3, and PRIOR then returns to row 2.
  if (at < 0 || at >= n) {
    c->cursor = at < 0 ? -1 : n;
    *obtained = 0;
    return 256;
  }
  c->cursor = at;
  // LAST reports the number of rows rather than 1, so 5 rows give 5.
  if (orientation == KTDFETCH_LAST) *obtained = n;
  for (const tagKTDBINDING& b : c->bindings[id]) {
    const Cell& cell = r.rows[size_t(at)][b.ordinal - 1];
    int32_t ind = cell ? int32_t(cell->size()) : -2;
    // A NULL leaves the data buffer as it was. A cell longer than the buffer is cut, yet its
    // indicator keeps the full length: 10 bytes into a buffer of 4 copy 4 and report 10.
    if (cell)
      std::memcpy(b.data, cell->data(), std::min<size_t>(cell->size(), size_t(b.bufferLength)));
    if (b.indicator != nullptr) std::memcpy(b.indicator, &ind, sizeof ind);
  }
  return 3;
}

inline int32_t getAttribute(KTDHCM__* h, int32_t id, uint32_t, void* out);

// Rewinds the cursor but stays on the current result set. Each parameter is recorded at its whole
// buffer length, whatever its indicator says.
inline int32_t execute(KTDHCM__* h, int32_t, tagKTDPROPERTY*, int32_t params) {
  Command* c = self(h);
  c->cursor = -1;
  c->executedWith.clear();
  for (const tagKTDBINDING& b : c->bindings[params])
    c->executedWith.emplace_back(static_cast<const char*>(b.data), size_t(b.bufferLength));
  return 3;
}

inline int32_t setAttribute(KTDHCM__*, int32_t, uint32_t, void*) { return 3; }
inline int32_t closeCursor(KTDHCM__*, int32_t) { return 3; }
inline int32_t moreResults(KTDHCM__* h) {
  Command* c = self(h);
  if (c->current + 1 >= c->results.size()) return 256;
  ++c->current;
  c->cursor = -1;
  return 3;
}

inline int32_t conAttribute(KTDHCN__* con, int32_t id, uint32_t, void* out) {
  if (id != KTDPROP_DBMS_NAME) return 64;
  std::snprintf(static_cast<char*>(out), 1024, "%s", reinterpret_cast<Command*>(con)->dbms);
  return 3;
}

inline const tagIKTCon* conTable() {
  static tagIKTCon t = [] {
    // Entries not assigned below stay null, so calling one of them would crash.
    tagIKTCon x{};
    x.KTDCon_GetAttribute = conAttribute;
    return x;
  }();
  return &t;
}

inline int32_t getAttribute(KTDHCM__* h, int32_t id, uint32_t, void* out) {
  switch (id) {
    case KTDPROP_CON_HANDLE: {
      // The fake's connection is the command itself, so it knows its DBMS.
      KTDHCN__* con = reinterpret_cast<KTDHCN__*>(h);
      std::memcpy(out, &con, sizeof con);
      return 3;
    }
    case KTDPROP_CON_INTERFACE: {
      const tagIKTCon* t = conTable();
      std::memcpy(out, &t, sizeof t);
      return 3;
    }
    case KTDPROP_CURSOR_TYPE:
      std::memcpy(out, &self(h)->cursorType, sizeof(int32_t));
      return 3;
    case KTDPROP_SQL_TEXT_SIZE: {
      // The size includes the terminating zero, matching the copy made for the text itself: the
      // default text of 15 characters reports 16.
      const int32_t size = int32_t(self(h)->sqlText.size() + 1);
      std::memcpy(out, &size, sizeof size);
      return 3;
    }
    case KTDPROP_SQL_TEXT:
      std::memcpy(out, self(h)->sqlText.c_str(), self(h)->sqlText.size() + 1);
      return 3;
    default:
      return 64;
  }
}

inline const tagIKTCmd* cmdTable() {
  static tagIKTCmd t = [] {
    tagIKTCmd x{};
    x.KTDCmd_Describe = describe;
    x.KTDCmd_Bind = bind;
    x.KTDCmd_Fetch = fetch;
    x.KTDCmd_GetAttribute = getAttribute;
    x.KTDCmd_CloseCursor = closeCursor;
    x.KTDCmd_MoreResults = moreResults;
    x.KTDCmd_Execute = execute;
    x.KTDCmd_SetAttribute = setAttribute;
    return x;
  }();
  return &t;
}

}  // namespace fake
