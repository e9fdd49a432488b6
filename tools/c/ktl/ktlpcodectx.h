// The compiled-module context (ktlpcode.h): the writer's numbering of
// strings and references and the reader's tables.  Private to the writer
// and the reader.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ktl/ktlpcode.h"

struct ScriptSymbol;
struct ScriptModule;

struct PcodeExtRef {
  int16_t ref;
  uint8_t kind;
  int16_t name;
  int16_t className;
};

struct PcodeImport {
  std::string name;
  int16_t line;
  int16_t column;
};

struct PcodeCtx {
  PcodeCtx* self;
  char* message;  // kPcodeMsgBufSize bytes, borrowed by a fresh context
  bool ownsMessage;
  // Writer: symbols in reference order, string entries (text, spelling),
  // external references and imports in the order they were made.
  std::vector<ScriptSymbol*> refs;
  std::unordered_map<const ScriptSymbol*, int32_t> refIndex;
  std::vector<std::pair<std::string, std::string>> strings;
  std::unordered_map<std::string, int32_t> stringIndex;
  std::vector<PcodeExtRef> extRefs;
  std::vector<PcodeImport> imports;
  ScriptSymbol* currentClass;
  ScriptModule* module;  // the module being written
  bool priming;          // its own symbols are being numbered
  // The name the writer's messages use (the module's base name) and the
  // file a read serves.
  std::string name;
  // Reader: the string, spelling and reference tables of the file read.
  std::vector<const char*> texts;
  std::vector<const char*> spellings;
  std::vector<ScriptSymbol*> table;
  int32_t rebuilt;  // symbols rebuilt so far

  void clearWriter() {
    refs.clear();
    refIndex.clear();
    strings.clear();
    stringIndex.clear();
    extRefs.clear();
    imports.clear();
    currentClass = nullptr;
    module = nullptr;
  }
  void clearReader() {
    texts.clear();
    spellings.clear();
    table.clear();
    rebuilt = 0;
  }
};
