// Documents over files in a fresh folder, with TMP naming a temp folder of
// their own: every test ends with no document open and the temp folder
// empty.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "edit/doc/textdoc.h"
#include "kttest.h"

class DocTest : public ::testing::Test {
 protected:
  DocTest() : tmp_("TMP", (dir_.path() + "/tmp").c_str()) { ::mkdir(tmpDir().c_str(), 0700); }
  void TearDown() override {
    EXPECT_EQ(docOpenCount(), 0) << "a document was left open";
    EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "files left in the temp folder";
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string tmpDir() const { return dir_.path() + "/tmp"; }
  std::string make(const std::string& name, const std::string& bytes) const {
    kttest::writeFile(file(name), bytes);
    return file(name);
  }
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(tmpDir().c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  // The whole text of a document, read from its start.
  static std::string text(TextDoc* doc) {
    std::string out(static_cast<size_t>(docLength(doc)), '\0');
    const int32_t n = docReadAt(doc, 0, out.data(), static_cast<int32_t>(out.size()));
    return n < 0 ? "<read failed>" : out.substr(0, static_cast<size_t>(n));
  }
  static int insertAt(TextDoc* doc, int32_t at, const std::string& bytes) {
    docSeek(doc, at);
    return docStoreInsert(doc, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  static int deleteAt(TextDoc* doc, int32_t at, int32_t n) {
    docSeek(doc, at);
    int32_t gone = 0;
    return docStoreDelete(doc, n, &gone);
  }

  kttest::TempDir dir_;

 private:
  kttest::ScopedEnv tmp_;
};
