// TImage and TImageList as scripts see them (ktlrun over the test KTCOM
// runtime): loads, limits, stores into and restores from file and memory
// streams, damaged streams, list operations and the viewer's refusals.
#include <string>
#include <vector>

#include "ktcomscript.h"

namespace {

// "{F}.bmp" is a 5-byte picture made by the script itself through a stream.
const char* const kMake =
    "IMPORT ktmedia;\n"
    "VAR w = TStream(\"{F}.bmp\", \"c\"); w.Write(\"hello\", V_STRING, 5); w = 0;\n";

std::string script(const char* body) { return std::string(kMake) + body; }

TEST(KtlMedia, PictureLoadsStoresAndRestores) {
  const std::vector<std::string> s = {
      script("VAR i = TImage(); PrintLn(i.Load(\"{F}.bmp\")); PrintLn(i.Size); PrintLn(i.Name);\n"
             "PrintLn(i.LastError);\n"),
      script("VAR i = TImage(); i.Load(\"{F}.bmp\"); PrintLn(i.Store(TStream(\"{F}.bin\", "
             "\"c\")));\n"),
      script("VAR i = TImage(\"{F}.bmp\"); VAR m = TStream(); PrintLn(i.Store(m));\n"
             "VAR j = TImage(); PrintLn(j.Restore(m)); PrintLn(j.Name, \" \", j.Size);\n"
             "PrintLn(j.CreateDT == i.CreateDT, \" \", j.ModifyDT == i.ModifyDT, \" \", "
             "j.LoadDT == i.LoadDT);\n"),
      script("VAR i = TImage(); PrintLn(i.Load(\"\")); PrintLn(i.LastError);\n"
             "PrintLn(i.Load(7)); PrintLn(i.LastError);\n"
             "PrintLn(i.Load(\"{F}.none\")); PrintLn(i.LastError);\n"),
      // An empty picture stores its header alone; an empty stream restores nothing.
      script("VAR i = TImage(); PrintLn(i.Store(TStream())); PrintLn(i.LastError);\n"
             "PrintLn(i.Store(5)); PrintLn(i.LastError);\n"
             "PrintLn(i.Restore(TStream())); PrintLn(i.LastError);\n"
             "PrintLn(i.Store(TImage())); PrintLn(i.LastError);\n"),
  };
  // The stored form: the header's first 12 bytes, the name, the data.
  const std::string header = "0100000064002c0105000000";
  expectRuns({{s[0].c_str(), "True\r\n5\r\nk.mac.bmp\r\n0\r\n"},
              {s[1].c_str(), "True\r\n"},
              {s[2].c_str(), "True\r\nTrue\r\nk.mac.bmp 5\r\nTrue True True\r\n"},
              {s[3].c_str(), "False\r\n1\r\nFalse\r\n1\r\nFalse\r\n2\r\n"},
              {s[4].c_str(), "True\r\n0\r\nFalse\r\n1\r\nFalse\r\n3\r\nFalse\r\n2\r\n"}});
}

TEST(KtlMedia, StoreWritesFromTheStartAndNeverTruncates) {
  const std::string s = script(
      "VAR i = TImage(\"{F}.bmp\"); VAR f = TStream(\"{F}.bin\", \"w\");\n"
      "PrintLn(i.Store(f)); PrintLn(f.GetSize());\n");
  expectRuns({{s.c_str(), "True\r\n400\r\n", 0, std::string(800, '6').c_str(), nullptr}});
}

TEST(KtlMedia, RestoreRefusesDamagedStreams) {
  // A picture stored by hand: 5 data bytes, then damaged fields.
  auto stored = [](const std::string& sizeHex, const std::string& headHex) {
    std::string h = "01000000" + headHex + sizeHex;
    h += std::string(2 * 260, '0') + std::string(2 * 24, '0') + "00000000";
    return h + "68656c6c6f";
  };
  const std::string good = stored("05000000", "64002c01");
  const std::vector<std::string> rows = {
      stored("00943577", "64002c01"),  // 2,000,000,000 bytes claimed
      stored("06000000", "64002c01"),  // one byte past the data
      stored("05000000", "64001000"),  // header size 16
      stored("05000000", "c8002c01"),  // the kind of a list
      good.substr(0, 100),             // short of a header
  };
  const std::string s = script(
      "VAR i = TImage(\"{F}.bmp\"); VAR r = i.Restore(TStream(\"{F}.bin\", \"r\"));\n"
      "PrintLn(r, \" \", i.LastError, \" \", i.Size, \" \", i.Name);\n");
  std::vector<Row> runs;
  for (const std::string& hex : rows) {
    runs.push_back({s.c_str(), "False -3 5 k.mac.bmp\r\n", 0, hex.c_str(), hex.c_str()});
  }
  runs.push_back({s.c_str(), "True 0 5 \r\n", 0, good.c_str(), good.c_str()});
  expectRuns(runs);
}

TEST(KtlMedia, ListOperations) {
  // Arguments are evaluated last first: each call is made before it prints.
  const std::vector<std::string> s = {
      // Two of three added; the list leaves the temporary TImage's picture as it ends.
      script("VAR i = TImage(\"{F}.bmp\"); VAR l = TImageList(\"{F}.bmp\", \"{F}.none\", i, 5);\n"
             "PrintLn(l.Count, \" \", l.LastError);\n"
             "VAR t = TImageList(\"{F}.bmp\", TImage(\"{F}.bmp\")); PrintLn(t.Count, \" \", "
             "t.LastError);\n"),
      script("VAR l = TImageList(); VAR i = TImage(\"{F}.bmp\");\n"
             "VAR a = l.Add(\"{F}.bmp\"); VAR b = l.Add(i); VAR c = l.Add(7);\n"
             "PrintLn(a, b, c, \" \", l.Count, \" \", l.LastError);\n"
             "PrintLn(l.Add(TImageList())); PrintLn(l.LastError);\n"
             "PrintLn(l.Pos(0)); PrintLn(l.Pos()); VAR g = l.Get(); PrintLn(g.Name);\n"
             "VAR d = l.Delete(0); PrintLn(d, \" \", l.Count, \" \", l.Pos());\n"
             "VAR n = l.Get(9); PrintLn(l.LastError, \" \", ValType(n));\n"),
      // Get shares the item: a change through it is the list's.
      script("VAR l = TImageList(\"{F}.bmp\"); VAR g = l.Get(0); g.Clear(TRUE);\n"
             "VAR h = l.Get(0); PrintLn(h.Size, \" \", h.Name);\n"
             "VAR u = l.Update(0, TImage(\"{F}.bmp\")); PrintLn(u, \" \", l.Get(0).Size);\n"
             "u = l.Update(4, TImage(\"{F}.bmp\")); PrintLn(u, \" \", l.LastError);\n"
             "u = l.Update(TImage()); PrintLn(u, \" \", l.LastError);\n"
             "u = l.Update(0, 3); PrintLn(u, \" \", l.LastError);\n"
             "u = l.Update(0, l); PrintLn(u, \" \", l.LastError);\n"
             "u = l.Update(0, \"{F}.none\"); PrintLn(u, \" \", l.LastError > 0);\n"),
      script("VAR l = TImageList(); VAR i = 0;\n"
             "WHILE (i < 10) l.Add(\"{F}.bmp\"); i = i + 1; END;\n"
             "VAR a = l.Add(\"{F}.bmp\"); PrintLn(a, \" \", l.LastError, \" \", l.Count);\n"),
      script("VAR l = TImageList(\"{F}.bmp\", \"{F}.bmp\", \"{F}.bmp\"); l.Pos(1);\n"
             "VAR m = TStream(); VAR r = l.Store(m); PrintLn(r, \" \", m.GetSize());\n"
             "VAR k = TImageList(); r = k.Restore(m); PrintLn(r, \" \", k.Count, \" \", k.Pos());\n"
             "VAR p = TImage(); r = p.Restore(m); PrintLn(r, \" \", p.LastError);\n"
             "l.Clear(); PrintLn(l.Count, \" \", l.Pos());\n"),
  };
  expectRuns({{s[0].c_str(), "2 2\r\n1 0\r\n"},
              {s[1].c_str(),
               "TrueTrueFalse 2 1\r\nFalse\r\n1\r\n1\r\n0\r\nk.mac.bmp\r\n"
               "True 1 0\r\n2 0\r\n"},
              {s[2].c_str(),
               "0 k.mac.bmp\r\nTrue 5\r\nFalse 6\r\nFalse 7\r\nFalse 7\r\n"
               "False 1\r\nFalse True\r\n"},
              {s[3].c_str(), "False 2 10\r\n"},
              {s[4].c_str(), "True 931\r\nTrue 3 1\r\nFalse -3\r\n0 -1\r\n"}});
}

TEST(KtlMedia, ObjectsOutliveThePicturesTheyShow) {
  const std::vector<std::string> s = {
      // A TImage from Get whose item the list destroys becomes empty.
      script("VAR l = TImageList(\"{F}.bmp\"); VAR g = l.Get(0); l.Delete(0);\n"
             "PrintLn(g.Size, \" [\", g.Name, \"] \", l.Count); PrintLn(g.Load(\"{F}.bmp\"));\n"),
      script("VAR l = TImageList(\"{F}.bmp\"); VAR g = l.Get(0); l = 0; PrintLn(g.Size);\n"),
      // A list that holds a TImage's picture lets go of it with the object.
      script("VAR l = TImageList(\"{F}.bmp\"); VAR i = TImage(\"{F}.bmp\"); l.Add(i);\n"
             "PrintLn(l.Count, \" \", l.Pos()); i = 0; PrintLn(l.Count, \" \", l.Pos());\n"
             "VAR m = TStream(); VAR r = l.Store(m); PrintLn(r, \" \", m.GetSize());\n"),
  };
  expectRuns({{s[0].c_str(), "0 [] 0\r\nTrue\r\n"},
              {s[1].c_str(), "0\r\n"},
              {s[2].c_str(), "2 1\r\n1 0\r\nTrue 321\r\n"}});
}

TEST(KtlMedia, ViewerRefusesWhatItCannotShow) {
  const std::string s = script(
      "PrintLn(ImageViewer(5)); PrintLn(ImageViewer(\"\"));\n"
      "PrintLn(ImageViewer(TImageList()));\n");
  expectRuns({{s.c_str(), "False\r\nFalse\r\nFalse\r\n"}});
}

}  // namespace
