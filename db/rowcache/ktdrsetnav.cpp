// Describing, binding and fetching the rows of the client's command, and
// the moves of forward and client-cache mode; table mode moves its window
// (ktdrsetwindow.cpp).
#include <algorithm>
#include <climits>
#include <cstring>

#include "ktdmessages.h"
#include "ktdrecordsetimpl.h"
#include "ktdtrace.h"

namespace {

// Success lies in the two lowest bits. The end of data, 256, has neither set and so counts as not
// succeeded; callers that treat it as an ordinary answer test for it separately.
bool succeeded(int32_t rc) { return (rc & 3) != 0; }
bool isLob(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

// The output binding of a result column onto its cell in a row image.
tagKTDBINDING columnBinding(const KTDColumnDesc& c, unsigned char* row) {
  tagKTDBINDING b{};
  b.ordinal = uint32_t(c.ordinal);
  b.direction = KTDPARAM_OUTPUT;
  b.valueType = c.type | KTDBIND_COLUMN | (c.wide ? uint32_t(KTDBIND_NATIONAL) : 0u);
  // The binding holds raw addresses into the row image, so it is good only while that memory stays
  // where it is.
  b.data = row + c.value;
  b.indicator = reinterpret_cast<int32_t*>(row + c.lenInd);
  b.bufferLength = c.size;
  return b;
}

}  // namespace

// All fetches of the client's command go through here, so that the prefixes of large values, which
// BindRow leaves unbound, are read while the cursor stands on the row.
int32_t KTDRecordSetImpl::fetch(int32_t orientation, int32_t count, int32_t* obtained) {
  int32_t got = 0;
  int32_t rc = cmd_->KTDCmd_Fetch(clientCmd_, accessorId_, orientation, count, &got);
  // Written before the result is judged: MoveLast passes position_ here, which therefore changes
  // on a failed fetch too.
  if (obtained != nullptr) *obtained = got;
  if (succeeded(rc))
    FetchBlobPrefixInto(clientCache_ ? staging_.data() : cache_.RowAddress(0), clientCmd_);
  return rc;
}

void KTDRecordSetImpl::ensureLayout() {
  if (cache_.LayoutFixed()) return;
  // Zero and negative answers are different failures: zero raises a general fault, a negative one
  // a lack of memory.
  int rc = cache_.ComputeLayout();
  if (rc == 0) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  if (rc < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
}

int32_t KTDRecordSetImpl::GetMetaInfo(KTDHCM__* command) {
  std::vector<KTDColumnDesc>& columns = cache_.Columns();
  // The columns are described once; a later call finds them and only returns their number, without
  // binding anything.
  if (!columns.empty()) return int32_t(columns.size());
  int32_t count = 0;
  // The first call asks for the number of columns alone, the second fills an array of that size.
  if (!succeeded(cmd_->KTDCmd_Describe(command, 1, &count, nullptr)) || count <= 0)
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  std::vector<tagKTDDESCRIBEITEM> items(static_cast<size_t>(count));
  if (!succeeded(cmd_->KTDCmd_Describe(command, 1, &count, items.data())))
    KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // The second call writes count again, so it is held to the size of the array before the loop
  // indexes by it.
  count = std::min<int32_t>(count, int32_t(items.size()));
  for (int32_t i = 0; i < count; ++i) {
    const tagKTDDESCRIBEITEM& item = items[size_t(i)];
    KTDColumnDesc d;
    d.nullable = item.nullability == 3;
    d.ordinal = item.ordinal;
    d.type = item.valueType & ~uint32_t(KTDBIND_NATIONAL);
    d.wide = (item.valueType & KTDBIND_NATIONAL) != 0;
    d.size = item.size;
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly.
    d.name.assign(item.name, strnlen(item.name, sizeof item.name));
    d.scale = item.decimalDigits;
    if (isLob(d.type)) {
      // A large value gets room in the row only for its cached prefix, and none without BLOB
      // caching.
      d.size = blobCache_ ? blobLimit_ : 0;
      if (d.ordinal < count)
        ktdTrace(__FILE__, __LINE__, "BLOB", "GetMetaInfo", 4,
                 "BLOB columns not at the end of the select list");
    }
    columns.push_back(d);
  }
  // Without a client cache one row serves the whole result and is bound here once. With a client
  // cache, FetchOneRow binds when rebind_ asks for it.
  if (!clientCache_) {
    ensureLayout();
    cache_.AppendRow();
    BindRow(command, &accessorId_, 0, false, true);
    rebind_ = false;
  }
  startPrefetch();
  return count;
}

void KTDRecordSetImpl::BindRow(KTDHCM__* command, int32_t* accessorId, int32_t row, bool keep,
                               bool full) {
  ensureLayout();
  // The bindings of an earlier call stay in force; only the layout is made sure of.
  if (keep) return;
  const std::vector<KTDColumnDesc>& columns = cache_.Columns();
  size_t n = columns.size();
  // Unless full is set, a table's row is bound only up to tableColumnCount_, leaving out the
  // columns after it.
  if (!full && tableColumnCount_ > 0) n = std::min(n, size_t(tableColumnCount_));
  unsigned char* base;
  // With a client cache the row argument plays no part: each fetch lands in the staging row, and
  // StoreFetchedRow copies it to its place. One binding can thus serve many rows.
  if (clientCache_) {
    staging_.resize(size_t(cache_.RowSize()));
    base = staging_.data();
  } else {
    base = cache_.RowAddress(row);
  }
  std::vector<tagKTDBINDING> bindings;
  for (size_t i = 0; i < n; ++i) {
    const KTDColumnDesc& c = columns[i];
    // Added columns are the client's own: the database has no value for
    // them.  Large values are read after the fetch (FetchBlobPrefixInto).
    if (c.added || isLob(c.type)) continue;
    bindings.push_back(columnBinding(c, base));
  }
  int32_t rc = cmd_->KTDCmd_Bind(command, int32_t(bindings.size()),
                                 bindings.empty() ? nullptr : bindings.data(), accessorId);
  if (!succeeded(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  // A row of large values only has nothing to bind, but is still fetched.
  if (bindings.empty()) *accessorId = kUnboundAccessor;
}

// Forward mode, starting over after a move past either end: the row is
// bound again on the cells themselves.
void KTDRecordSetImpl::rebindForwardRow() {
  unsigned char* row = cache_.RowAddress(0);
  std::vector<tagKTDBINDING> bindings;
  for (const KTDColumnDesc& c : cache_.Columns())
    if (!c.added && !isLob(c.type)) bindings.push_back(columnBinding(c, row));
  int32_t rc =
      cmd_->KTDCmd_Bind(clientCmd_, int32_t(bindings.size()), bindings.data(), &accessorId_);
  if (!succeeded(rc)) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

// BindRow leaves added columns out, so a fetch does not overwrite them. Without this, a reused
// staging row would hand the bytes of an earlier row on to the next.
void KTDRecordSetImpl::clearAddedColumns(unsigned char* image) const {
  for (const KTDColumnDesc& c : cache_.Columns())
    if (c.added) std::memset(image + c.value, 0, size_t(ktdTypeSize(c.type, c.size)));
}

void KTDRecordSetImpl::StoreFetchedRow(int32_t row) {
  // Without a client cache the fetch wrote straight into the cache row, and there is nothing to
  // copy.
  if (!clientCache_) return;
  clearAddedColumns(staging_.data());
  if (!cache_.PutRow(row, staging_.data())) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
}

int32_t KTDRecordSetImpl::FetchOneRow() {
  if (tableMode_) return KTD_RC_SUCCESS;
  if (allFetched_) return KTD_RC_NO_DATA;
  ensureLayout();
  // The row is appended before the fetch and taken away again if none arrives, so a failed fetch
  // leaves the row count as it was.
  int32_t entries = cache_.AppendRow();
  if (entries < 0) KTD_RAISE(4, KTDMSG_NO_MEMORY, 2, 1, 0, this);
  int32_t row = entries - 1;
  BindRow(clientCmd_, &accessorId_, row, !rebind_, true);
  rebind_ = false;
  int32_t rc = fetch(KTDFETCH_NEXT, 1);
  if (succeeded(rc)) {
    StoreFetchedRow(row);
    return KTD_RC_SUCCESS;
  }
  // Any failure, not just the end of data, stops further fetching: later calls answer
  // KTD_RC_NO_DATA at once.
  allFetched_ = true;
  cache_.RemoveRow(-1);
  // MoveNext has already stepped on when it calls. With 3 rows cached and position_ 4, a fetch
  // without a row brings position_ back to 3.
  if (clientCache_ && position_ > cache_.VisibleRowCount()) --position_;
  return rc;
}

// A fetch without a row ends the result: 256 says so; any other failure the
// driver has reported already, so only its code goes on.
int32_t KTDRecordSetImpl::resultEnded(int32_t rc) {
  // The flags are set before the raise, so the recordset stands at its end after a driver failure
  // as well.
  endFlag_ = allFetched_ = true;
  if (rc == KTD_RC_NO_DATA) return rc;
  KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
}

int32_t KTDRecordSetImpl::MoveNext() {
  // A pending change is written while position_ still names the row being left.
  writePendingChange();
  DeleteBlobFiles();
  if (tableMode_) return tableMoveNext();
  ensureLayout();
  if (!clientCache_) {
    if (allFetched_) return KTD_RC_NO_DATA;
    ++position_;
    int32_t rc;
    if (endFlag_ || startFlag_) {
      rebindForwardRow();
      int32_t cursorType = 0;
      // cursorType starts as 0, so a driver that does not fill it in gets the plain next fetch,
      // not a return to the first row.
      cmd_->KTDCmd_GetAttribute(clientCmd_, KTDPROP_CURSOR_TYPE, KTDLONG, &cursorType);
      rc = fetch(cursorType != 0 ? KTDFETCH_FIRST : KTDFETCH_NEXT, 1);
      endFlag_ = startFlag_ = false;
    } else {
      rc = fetch(KTDFETCH_NEXT, 1);
    }
    if (!succeeded(rc)) return resultEnded(rc);
    rowFetched_ = true;
    return KTD_RC_SUCCESS;
  }
  rowFetched_ = startFlag_ = false;
  // After the end a client-cache cursor starts again at the first row.
  if (endFlag_ || position_ < 1) {
    position_ = 1;
    endFlag_ = false;
  } else {
    ++position_;
  }
  // Cached rows need no fetch. With 3 rows cached, going from 3 to 4 fetches one more row, unless
  // the result is known to be exhausted.
  if (position_ > cache_.VisibleRowCount()) {
    if (allFetched_) {
      endFlag_ = true;
      return KTD_RC_NO_DATA;
    }
    int32_t rc = FetchOneRow();
    if (!succeeded(rc)) return resultEnded(rc);
    rowFetched_ = true;
  }
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::MovePrev() {
  writePendingChange();
  DeleteBlobFiles();
  if (tableMode_) return tableMovePrev();
  ensureLayout();
  if (!clientCache_) {
    --position_;
    if (startFlag_ || endFlag_) {
      startFlag_ = endFlag_ = false;
      MoveLast();
      return KTD_RC_SUCCESS;
    }
    int32_t rc = fetch(KTDFETCH_PRIOR, 1);
    if (!succeeded(rc)) {
      startFlag_ = true;
      if (rc == KTD_RC_NO_DATA) return rc;
      KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
    }
    return KTD_RC_SUCCESS;
  }
  endFlag_ = rowFetched_ = false;
  // Before the first row a client-cache cursor continues at the last one.
  if (startFlag_ || position_ < 1)
    MoveLast();
  else
    --position_;
  // Stepping back from row 1 ends here with position_ 0, and so does MoveLast on an empty result.
  if (position_ < 1) {
    startFlag_ = true;
    return KTD_RC_NO_DATA;
  }
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::MoveFirst() {
  writePendingChange();
  DeleteBlobFiles();
  if (tableMode_) return tableFirstOrLast(false);
  ensureLayout();
  if (!clientCache_) {
    position_ = 1;
    if (endFlag_) {
      MoveNext();
      return KTD_RC_SUCCESS;
    }
    int32_t rc = fetch(KTDFETCH_FIRST, 1);
    if (!succeeded(rc)) return resultEnded(rc);
    endFlag_ = startFlag_ = false;
    rowFetched_ = true;
    return KTD_RC_SUCCESS;
  }
  endFlag_ = startFlag_ = rowFetched_ = false;
  // position_ stays 0 until a row is known to exist, so an empty result leaves it there.
  position_ = 0;
  if (cache_.VisibleRowCount() == 0) {
    int32_t rc = FetchOneRow();
    if (!succeeded(rc)) return resultEnded(rc);
    rowFetched_ = true;
  }
  position_ = 1;
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::MoveLast() {
  writePendingChange();
  DeleteBlobFiles();
  if (tableMode_) return tableFirstOrLast(true);
  ensureLayout();
  if (!clientCache_) {
    if (startFlag_)
      MoveNext();
    else if (endFlag_)
      MovePrev();
    // The count the driver reports for the last row becomes the position.
    int32_t rc = fetch(KTDFETCH_LAST, 1, &position_);
    if (rc == KTD_RC_NO_DATA) {
      endFlag_ = allFetched_ = true;
      return rc;
    }
    if (!succeeded(rc)) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
    return KTD_RC_SUCCESS;
  }
  position_ = cache_.VisibleRowCount();
  endFlag_ = startFlag_ = rowFetched_ = false;
  // The last row is known only once the rest has been fetched. With 3 rows cached and 2 to come,
  // position_ goes from 3 to 5, and the next fetch, finding nothing, ends the loop.
  if (!allFetched_) {
    int32_t rc;
    while (succeeded(rc = FetchOneRow())) ++position_;
    if (rc != KTD_RC_NO_DATA) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  }
  if (position_ == 0) {
    endFlag_ = allFetched_ = true;
    return KTD_RC_NO_DATA;
  }
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::Move(intptr_t count, int32_t origin) {
  DeleteBlobFiles();
  rowFetched_ = false;
  if (tableMode_) return moveInWindow(count, origin);
  if (cursorLocation_ == KTDLOCATION_CLIENT) {
    if (!clientCache_) KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    switch (origin) {
      case KTDMOVE_RELATIVE:
        position_ += int32_t(count);
        break;
      case KTDMOVE_ABSOLUTE:
        position_ = int32_t(count);
        break;
      // A bookmark out of range gives 1 + -1 = 0, the place before the first row, and the move
      // answers KTD_RC_NO_DATA.
      case KTDMOVE_BOOKMARK:
        // A client-cache bookmark is 1 + the row's physical number.
        position_ =
            1 + (count >= 1 && count <= INT32_MAX ? cache_.PositionOfRow(int32_t(count - 1)) : -1);
        break;
      default:
        KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
    }
    // Rows are fetched until the target is cached. A target past the last row makes FetchOneRow
    // fail and is raised, not answered with KTD_RC_NO_DATA.
    while (cache_.VisibleRowCount() < position_) {
      if (!succeeded(FetchOneRow())) {
        endFlag_ = allFetched_ = true;
        KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
      }
    }
    startFlag_ = position_ < 1;
    return endFlag_ || startFlag_ ? KTD_RC_NO_DATA : KTD_RC_SUCCESS;
  }
  int32_t rc;
  switch (origin) {
    case KTDMOVE_RELATIVE:
      rc = fetch(KTDFETCH_RELATIVE, int32_t(count));
      break;
    case KTDMOVE_ABSOLUTE:
      rc = fetch(KTDFETCH_ABSOLUTE, int32_t(count));
      break;
    case KTDMOVE_BOOKMARK:
      rc = KTD_RC_FALSE;  // a server cursor has no bookmarks to move to
      break;
    default:
      KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  }
  // Here too a fetch that finds no row is raised, since 256 does not count as success.
  if (!succeeded(rc)) KTD_RAISE_QUIET(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  return KTD_RC_SUCCESS;
}

// A table is not fetched row by row: a move goes only as far as the rows
// of the window, and a position outside them leaves the current row as it
// was.
int32_t KTDRecordSetImpl::moveInWindow(intptr_t count, int32_t origin) {
  // For a bookmark, count carries a pointer in integer form, not a number of rows.
  if (origin == KTDMOVE_BOOKMARK) return MoveToBookmark(reinterpret_cast<void*>(count));
  if (origin != KTDMOVE_RELATIVE && origin != KTDMOVE_ABSOLUTE)
    KTD_RAISE(64, KTDMSG_INVALID_PARAMS, 2, 1, 1, this);
  // The target is worked out in 64 bits and narrowed only after the range check. From position_ 5,
  // a relative move by -7 gives -2, which is refused with position_ still 5.
  const int64_t target = origin == KTDMOVE_RELATIVE ? int64_t(position_) + count : count;
  if (endFlag_ || startFlag_ || target < 1 || target > INT32_MAX || !windowHolds(int32_t(target)))
    return KTD_RC_NO_DATA;
  position_ = int32_t(target);
  return KTD_RC_SUCCESS;
}

int32_t KTDRecordSetImpl::MoreResults() {
  cmd_->KTDCmd_CloseCursor(clientCmd_, 5);
  int32_t rc = cmd_->KTDCmd_MoreResults(clientCmd_);
  // Without a further result the function leaves before the cache is cleared, so cached rows and
  // position_ survive.
  if (rc == KTD_RC_NO_DATA) return rc;
  if (!succeeded(rc)) KTD_RAISE(4, KTDMSG_GENERAL_FAULT, 2, 1, 2, this);
  cache_.Clear();
  position_ = 0;
  allFetched_ = endFlag_ = startFlag_ = false;
  GetMetaInfo(clientCmd_);
  // Set after GetMetaInfo, which may clear it: the next FetchOneRow then binds anew for this
  // result.
  rebind_ = true;
  return KTD_RC_SUCCESS;
}
