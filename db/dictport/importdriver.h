// The import driver's steps around the database: reading the XML files
// with their protocol lines and counts, deciding whether the tables read go
// to the database, and the closing line with the run's result.
//
// A file whose parse or validation fails contributes no table and makes the
// run fail.  With truncation first, a run in which any file failed inserts
// nothing: emptying the dictionary for a partial set of tables would lose
// the tables of the broken file.
#pragma once

#include <cstdint>
#include <string>

#include "fmttable.h"

struct FmtImportCounts {
  int32_t filesParsed = 0;
  int32_t filesWithErrors = 0;
  int32_t tablesRead = 0;
  int32_t inserted = 0;
  int32_t failed = 0;
};

// The whole import: reads the XML, inserts the tables read and writes the
// closing line.  True when tables were inserted, none failed and every file
// was read.  Database failures throw std::runtime_error.
bool importXmlToFmt(const std::string& xmlPath, const std::string& connString, bool directoryMode,
                    bool validate, bool truncateFirst);
// One file, or every "*.xml" of a directory.
FmtTableList importReadXml(const std::string& xmlPath, bool directoryMode, bool validate,
                           FmtImportCounts& counts);
// True when the tables read are to be inserted; otherwise says why.
bool importWantsInsert(const FmtImportCounts& counts, bool truncateFirst);
// Writes the closing line; true when tables were inserted, none failed and
// every file was read.
bool importFinish(const FmtImportCounts& counts);
