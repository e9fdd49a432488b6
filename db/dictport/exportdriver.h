// The export side of the converter: dictionary tables to XML files, each
// table logged to the protocol as it starts and ends.  A table that fails
// is logged with its message and counted, and the others go on.  With
// validation each written file is checked against "dictport.xsd" of the
// start directory; a file that does not pass fails its table (the file
// stays, to be looked at).  A requested table that the dictionary does not
// hold fails the run too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exportbytes.h"
#include "fmtreader.h"
#include "fmttable.h"

struct ExportStats {
  int32_t written = 0;
  int32_t failed = 0;
};

// The whole export: reads the tables (every table, or the named ones) and
// writes them.  True when every table was written and every name found.
// Database failures throw std::runtime_error.
bool exportFmtToXml(const std::vector<std::string>* names, const std::string& xmlPath,
                    const std::string& connString, bool directoryMode, bool validate, int cpOption);
// Writes one table to its file and, with a validator, checks the bytes just
// written; throws std::runtime_error with the protocol text.
void exportTableFile(const FmtTableElement& table, const std::string& xmlPath, bool directoryMode,
                     CFmtExportValidator* validator, const CExportEncoder& encoder);
// Writes every table of the list, encoding with one encoder and validating
// through one reader for the whole list, and fills the record when it is
// given.
void exportTables(const FmtTableList& tables, const std::string& xmlPath, bool directoryMode,
                  bool validate, int cpOption, ExportStats* stats);
