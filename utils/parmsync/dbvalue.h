// Fetched values: CDBValue is one column value (its OCI external type, a
// buffer it owns and that buffer's length; type -1, no buffer and length 0
// when empty), CDBRecord a row in select-list order, CDBResultSet the rows
// of a query.  Copies are byte copies with their own buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CDBValue {
  int32_t type = -1;
  std::unique_ptr<char[]> data;
  int32_t length = 0;

  CDBValue() = default;
  CDBValue(int32_t type, int32_t length);
  CDBValue(const CDBValue& other);
  CDBValue& operator=(const CDBValue& other);
  CDBValue(CDBValue&&) = default;
  CDBValue& operator=(CDBValue&&) = default;
};

using CDBRecord = std::vector<CDBValue>;
using CDBResultSet = std::vector<CDBRecord>;

// Appends the zero-filled definition buffer of a column described with the
// OCI type code and data size: character types (1, 5, 9) as text of size + 1
// bytes, numbers (2, 3, 8, 11, 68) as a 32-bit integer, 4 as a double, any
// other as its own type of size bytes.
void AddColumn(CDBRecord& row, int describedType, uint32_t dataSize);

// The copy a fetch keeps: a text gets its length plus one, converted from
// the OEM to the ANSI code page when oem is set; any other value a byte copy.
CDBValue FetchedCopy(const CDBValue& value, bool oem);

// A column (from 1) as the reports read it: text as it stands, a number as
// its decimal text; a column the row lacks, or of another type, is "" or 0.
std::string CellText(const CDBRecord& row, size_t column);
int32_t CellInt(const CDBRecord& row, size_t column);
