// Loads libaskpanel.so as an installation script would and runs one
// dialog: askrun TITLE DESCRIPTION MESSAGE LISTFILE SEARCHES, each "(null)"
// for a null pointer.  Prints the end code and the result word.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s LIBRARY TITLE DESCRIPTION MESSAGE LISTFILE SEARCHES\n",
                 argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using Run = int (*)(const char*, const char*, const char*, const char*, const char*);
  using Result = int (*)();
  const auto run = reinterpret_cast<Run>(dlsym(library, "d_DlgRun"));
  const auto result = reinterpret_cast<Result>(dlsym(library, "d_DlgResult"));
  if (!run || !result) {
    std::fprintf(stderr, "d_DlgRun or d_DlgResult is missing\n");
    return 2;
  }
  const char* texts[5];
  for (int i = 0; i < 5; ++i)
    texts[i] = std::strcmp(argv[i + 2], "(null)") == 0 ? nullptr : argv[i + 2];
  const int code = run(texts[0], texts[1], texts[2], texts[3], texts[4]);
  std::printf("%d %d\n", code, result());
  dlclose(library);
  return 0;
}
