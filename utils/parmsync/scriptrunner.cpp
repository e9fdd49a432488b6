/*
 * Runs a script in-process over an OCI connection. runFile reads the lines, replaces variables,
 * then either gathers SQL up to its semicolon or hands the line to command, which calls runFile
 * again for a nested script. Nested files share one connection, one set of variables, one spool
 * and one exit flag, so what an inner file changes still holds when the outer one goes on. Failed
 * statements and commands become text in the spool and do not stop the run; the caller learns of
 * them by scanning that file.
 */
#include "scriptrunner.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "oci.h"
#include "texttrim.h"

namespace {

// The outer script runs at depth 0 and command refuses '@' once depth is 20, so a file that calls
// itself ends in a spooled line instead of using up the stack.
constexpr int kMaxNesting = 20;

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// TrimText shortens the by-value copy in place; building a new string from the result sets the
// length to match.
std::string trimmed(std::string text) { return TrimText(text.data()); }

bool isSqlWord(const std::string& word) {
  static const char* const words[] = {
      "SELECT", "WITH",  "INSERT", "UPDATE",   "DELETE",  "MERGE",  "CREATE",   "DROP",
      "ALTER",  "GRANT", "REVOKE", "TRUNCATE", "COMMENT", "COMMIT", "ROLLBACK", "CALL"};
  for (const char* w : words)
    if (word == w) return true;
  return false;
}

// The connection the runner's statements go through.
class CRunnerDb {
 public:
  // Stops at the first failure. The statement handle is allocated last, which is why connected()
  // needs to look at stmt_ alone.
  explicit CRunnerDb(const ScriptClientCall& call) {
    if (ociEnvCreate(&env_) != kOciSuccess || ociErrorAlloc(env_, &err_) != kOciSuccess) return;
    int status = ociLogon(env_, err_, &svc_, call.user, std::strlen(call.user), call.password,
                          std::strlen(call.password), call.connect, std::strlen(call.connect));
    if (ok(status)) ok(ociStmtAlloc(svc_, err_, &stmt_));
  }
  // Handles go in the reverse order of their creation, since the logoff still needs err_.
  ~CRunnerDb() {
    ociStmtFree(stmt_);
    if (svc_) ociLogoff(svc_, err_);
    ociErrorFree(err_);
    ociEnvFree(env_);
  }
  CRunnerDb(const CRunnerDb&) = delete;
  CRunnerDb& operator=(const CRunnerDb&) = delete;

  bool connected() const { return stmt_ != nullptr; }

  // Runs statement; its rows or its error as spool lines.
  std::vector<std::string> run(const std::string& statement) {
    int status = ociStmtPrepare(stmt_, err_, statement.data(), statement.size());
    int type = kOciStmtOther;
    if (ok(status)) ociStmtType(stmt_, &type);
    // A query executes with 0 iterations because its output buffers are defined later, in rows();
    // other statements need 1 to run at all. A failed prepare skips this call and keeps its own
    // status for the check below.
    if (ok(status)) status = ociStmtExecute(svc_, stmt_, err_, type == kOciStmtSelect ? 0 : 1);
    // No data is a result, not an error, so it spools no error line.
    if (!ok(status) && status != kOciNoData) return {errorLine()};
    if (type != kOciStmtSelect) return {};
    return rows();
  }

 private:
  static bool ok(int status) { return status == kOciSuccess || status == kOciSuccessWithInfo; }

  // Puts "ORA-" into the line in either case, because ScanScriptLog recognises a failed statement
  // by that mark.
  std::string errorLine() {
    char text[1000] = {};
    ociErrorGet(err_, text, sizeof text);
    return std::strstr(text, "ORA-") ? std::string(text) : "ORA-20000: " + std::string(text);
  }

  // Describes each column, defines a text buffer for it, then fetches row by row into the same
  // buffers. A fetch error ends the list but keeps the rows already read.
  std::vector<std::string> rows() {
    uint32_t count = 0;
    if (!ok(ociColumnCount(stmt_, err_, &count))) return {errorLine()};
    std::vector<std::unique_ptr<char[]>> cells;
    for (uint32_t position = 1; position <= count; ++position) {
      int type = 0;
      uint32_t size = 0;
      if (!ok(ociColumnDescribe(stmt_, err_, position, &type, &size))) return {errorLine()};
      // Room for a number's sign, point and exponent as well.
      const int32_t length = static_cast<int32_t>(size) + 41;
      // Each buffer is its own allocation, so growing the vector leaves the addresses given to OCI
      // unchanged. A column of size 22 gets 63 bytes.
      cells.emplace_back(new char[length]());
      if (!ok(ociDefineByPos(stmt_, err_, position, cells.back().get(), length, kOciTypeString)))
        return {errorLine()};
    }
    std::vector<std::string> lines;
    for (;;) {
      const int status = ociStmtFetch(stmt_, err_);
      if (status == kOciNoData) return lines;
      if (!ok(status)) {
        lines.push_back(errorLine());
        return lines;
      }
      std::string line;
      // The blank is added only once the line has text, so leading empty cells leave no gap: "",
      // "A", "B" give "A B".
      for (const auto& cell : cells) line += (line.empty() ? "" : " ") + std::string(cell.get());
      lines.push_back(line);
    }
  }

  OciEnv* env_ = nullptr;
  OciError* err_ = nullptr;
  OciSvc* svc_ = nullptr;
  OciStmt* stmt_ = nullptr;
};

class CScriptRunner {
 public:
  explicit CScriptRunner(const ScriptClientCall& call) : db_(call), folder_(call.folder) {}
  ~CScriptRunner() {
    if (spool_) std::fclose(spool_);
  }
  CScriptRunner(const CScriptRunner&) = delete;
  CScriptRunner& operator=(const CScriptRunner&) = delete;

  // False means that this file could not be opened; errors inside it do not change the result.
  // Text still waiting for its semicolon at the end of the file is not run.
  bool runFile(const std::string& name, int depth) {
    std::ifstream in(name.starts_with('/') ? name : folder_ + "/" + name);
    if (!in) return false;
    std::string line, statement;
    while (!exited_ && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Done before the line is classified, so a variable may also supply a command word or the
      // closing semicolon.
      line = substituted(line);
      // Once a statement is open, each line belongs to it, even one that reads like a command such
      // as SPOOL.
      if (!statement.empty()) {
        statement += "\n" + line;
      } else if (!startsSql(line)) {
        command(trimmed(line), depth);
        continue;
      } else {
        statement = line;
      }
      std::string end = trimmed(statement);
      if (end.ends_with(';')) {
        // Takes off one semicolon, which is the script's terminator and not part of the statement
        // sent to the database.
        end.pop_back();
        sql(end);
        statement.clear();
      }
    }
    return true;
  }

 private:
  static std::string firstWord(const std::string& text) {
    const std::string t = trimmed(text);
    size_t end = 0;
    while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end]))) ++end;
    return t.substr(0, end);
  }

  // Allows for a semicolon attached to the word: "exit;" gives "EXIT".
  static std::string commandWord(const std::string& word) {
    std::string w = upper(word);
    while (w.ends_with(';')) w.pop_back();
    return w;
  }

  static bool startsSql(const std::string& line) {
    std::string word = commandWord(firstWord(line));
    const size_t paren = word.find('(');
    // Lets a parenthesis follow without a blank: "select(1)" is compared as "SELECT".
    if (paren != word.npos) word.resize(paren);
    return isSqlWord(word);
  }

  // One pass from left to right; inserted values are not searched again. With _DSTSCHEMA set to
  // RS, "&_DstSchema..T" finds the name ending at index 11, skips the '.' there and copies on from
  // 12, giving "RS.T".
  std::string substituted(const std::string& line) const {
    std::string out;
    for (size_t i = 0; i < line.size();) {
      if (line[i] != '&') {
        out += line[i++];
        continue;
      }
      size_t name = line.compare(i, 2, "&&") == 0 ? i + 2 : i + 1;
      size_t end = name;
      while (end < line.size() && isNameChar(line[end])) ++end;
      auto found = defines_.find(upper(line.substr(name, end - name)));
      // A lone '&' or an unknown name is copied as written. end is past i in both cases, so the
      // loop moves on.
      if (end == name || found == defines_.end()) {
        out.append(line, i, end - i);
        i = end;
        continue;
      }
      out += found->second;
      i = end < line.size() && line[end] == '.' ? end + 1 : end;
    }
    return out;
  }

  void spoolLine(const std::string& text) {
    if (spool_) std::fprintf(spool_, "%s\n", text.c_str());
  }

  void command(const std::string& line, int depth) {
    if (line.empty()) return;
    const std::string word = firstWord(line);
    const std::string name = commandWord(word);
    std::string rest = trimmed(line.substr(word.size()));
    while (rest.ends_with(';')) rest.pop_back();
    // Tested by character and not by word, since the file name may follow '@' directly.
    if (line[0] == '@') {
      std::string file = trimmed(line.substr(1));
      while (file.ends_with(';')) file.pop_back();
      if (depth >= kMaxNesting)
        spoolLine("SP2-0309: SQL*Plus command procedures may only be nested to a depth of 20.");
      else if (!runFile(file, depth + 1))
        spoolLine("SP2-0310: unable to open file \"" + file + "\"");
    } else if (name == "SPOOL") {
      // The old spool is closed and the pointer cleared first, so "SPOOL OFF" or a failed open
      // leaves null and later output is dropped.
      if (spool_) std::fclose(spool_);
      spool_ = nullptr;
      if (strcasecmp(rest.c_str(), "OFF") != 0)
        spool_ =
            std::fopen(rest.starts_with('/') ? rest.c_str() : (folder_ + "/" + rest).c_str(), "w");
    } else if (name == "DEFINE") {
      define(rest);
    } else if (name == "EXIT" || name == "QUIT") {
      // Read by the loop in runFile at each nesting level, so an inner file ends the whole run.
      exited_ = true;
    } else if (name != "SET") {
      spoolLine("SP2-0734: unknown command beginning \"" + word + "...\"");
    }
  }

  // "name = 'value'", "name = value" or a double-quoted value.
  void define(const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == text.npos) return;
    std::string value = trimmed(text.substr(equals + 1));
    // Quotes go only as a matching pair; the length check keeps a value that is a single quote
    // character whole.
    if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    // Stored in upper case because substituted looks names up that way.
    defines_[upper(trimmed(text.substr(0, equals)))] = value;
  }

  void sql(const std::string& statement) {
    // A missing connection does not stop the script; each statement leaves its own line in the
    // spool.
    if (!db_.connected()) return spoolLine("SP2-0640: Not connected");
    for (const std::string& line : db_.run(statement)) spoolLine(line);
  }

  CRunnerDb db_;
  std::string folder_;
  std::map<std::string, std::string> defines_;
  // Owned here; null while no spool is open.
  FILE* spool_ = nullptr;
  bool exited_ = false;
};

}  // namespace

bool RunBuiltinScript(const ScriptClientCall& call) {
  // A local object, so the spool is closed and flushed before the caller reads it.
  CScriptRunner runner(call);
  return runner.runFile(call.script, 0);
}
