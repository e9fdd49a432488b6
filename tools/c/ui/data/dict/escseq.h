// The printer escape sequences: the record-manager file "escseq.dbt" of
// the tools folder, else "escseq.def" there (a record file by that name,
// never a structure dictionary), with its dictionary screen "S_SEQNS".
//
// Record (235 bytes): the code (15 bytes, key 0, unique and not
// modifiable), the name (60) and the sequence text (160).  The file is
// opened with a 235-byte buffer and a 15-byte key into the process-wide
// escSeqFile; it is never created here.
//
// escSeqOpen (mode) -> the open's status, 0 when it is open already.
// escSeqGet (code, out) -> status: the sequence of that code into out (160
// bytes, zero-terminated), the file opened read-only for the look-up and
// closed again when it was closed; an empty or overlong code answers 4.
// escSeqDict (code, sequence) -> the status of closing the file: with a
// code buffer (15 bytes) the pick list (read-only; the code shown only,
// Enter chooses: code and sequence copied out, F4 searches); without one
// the dictionary runs as a selection list that edits the file.  A record
// is stored only with a code and a name ("Поля "Код" и "Наименование"
// должны быть заполнены"); a code taken already tells "Последовательность
// с таким кодом уже есть", a changed code "Поле "Код" не может быть
// изменено".  Failures are shown with "S_SEQNS".
#pragma once

#include <cstddef>
#include <cstdint>

struct BtrvFile;

#pragma pack(push, 1)
struct EscSeqRecord {
  char code[15];
  char name[60];
  char sequence[160];
};
#pragma pack(pop)
static_assert(sizeof(EscSeqRecord) == 235 && offsetof(EscSeqRecord, sequence) == 75);

extern BtrvFile* escSeqFile;

int32_t escSeqOpen(int32_t mode);
int32_t escSeqGet(const char* code, char* sequence);
int32_t escSeqDict(char* code, char* sequence);
