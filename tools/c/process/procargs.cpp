// The Windows command-line rules, for turning argument texts into vectors.
#include "process/process.h"

std::vector<std::string> procSplitArgs(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) return args;
    std::string arg;
    bool quoted = false;
    // Inside quotes blanks do not end the argument, so a quote left open runs to the end of the
    // line.
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        if (i < n && line[i] == '"') {
          arg.append(run / 2, '\\');
          // An odd run takes the quote as text; after an even run the quote stays for the next
          // pass, which opens or closes the group. Three backslashes and a quote give one
          // backslash and a quote.
          if (run % 2) arg += line[i++];
        } else {
          arg.append(run, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so a bare pair of quotes yields an empty argument.
    args.push_back(arg);
  }
}

std::string procQuoteArg(const std::string& text) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}
