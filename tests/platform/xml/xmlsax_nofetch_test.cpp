// Outside input must not make the reader fetch anything: a document naming
// a DTD, entities and schemas on 127.0.0.1 and in another directory opens no
// connection and no file but the registered schema and itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kttest.h"
#include "xml/xmlsax.h"
#include "xmlsaxrecorder.h"

using kttest::TempDir;
using kttest::writeFile;

namespace {

class CListener {
 public:
  CListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    port_ = ntohs(a.sin_port);
  }
  ~CListener() { close(fd_); }
  int port() const { return port_; }
  // Connections are queued by the kernel as they come; none may be waiting.
  bool wasContacted() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Counts opens of files in one directory.
class COpenWatch {
 public:
  explicit COpenWatch(const std::string& dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~COpenWatch() { close(fd_); }
  int opens() const {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    ssize_t got;
    while ((got = read(fd_, buf, sizeof buf)) > 0)
      for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + ((inotify_event*)p)->len) ++n;
    return n;
  }

 private:
  int fd_ = -1;
};

const char* kSchema =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:test:sax'"
    " elementFormDefault='qualified'>"
    "<xs:element name='list'><xs:complexType><xs:sequence>"
    "<xs:element name='item' type='xs:string' maxOccurs='unbounded'/>"
    "</xs:sequence></xs:complexType></xs:element></xs:schema>";

TEST(SaxReaderNoFetch, DocumentNamedResourcesAreNeverOpened) {
  TempDir work, outside;
  CListener net;
  const std::string url = "http://127.0.0.1:" + std::to_string(net.port());
  const std::string out = "file://" + outside.path();
  for (const char* name : {"outside.xsd", "outside.dtd", "outside.ent"})
    writeFile(outside.file(name), name == std::string("outside.xsd") ? kSchema : "<!-- x -->");
  writeFile(work.file("dictport.xsd"), kSchema);
  const std::string body =
      "<list xmlns='urn:test:sax' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'\n"
      "  xsi:schemaLocation='urn:test:sax " +
      url + "/s.xsd urn:o " + out +
      "/outside.xsd'\n"
      "  xsi:noNamespaceSchemaLocation='" +
      out +
      "/outside.xsd'>\n"
      "  <item>%s</item>\n"
      "</list>\n";
  const std::string entities = "  <!ENTITY net SYSTEM '" + url + "/net.ent'>\n" +
                               "  <!ENTITY local SYSTEM '" + out + "/outside.ent'>\n";
  auto withItem = [&](const char* item) {
    std::string text = body;
    return text.replace(text.find("%s"), 2, item);
  };
  // A referenced external entity is an error, not a fetch; schema locations
  // are passed over, so the first document validates against the registered
  // schema alone.
  struct Doc {
    std::string text;
    bool parses;
    const char* lastEvent;
  } docs[] = {
      {withItem("x"), true, "/list"},
      {"<!DOCTYPE list SYSTEM '" + url + "/list.dtd' [\n" + entities + "]>\n" + withItem("&net;"),
       false, "fatal"},
      {"<!DOCTYPE list [\n" + entities + "]>\n" + withItem("&local;"), false, "fatal"},
      {"<!DOCTYPE list [\n" + entities + "  <!ENTITY % pe SYSTEM '" + out +
           "/outside.dtd'> %pe;\n]>\n" + withItem("x"),
       false, "fatal"},
  };

  COpenWatch watch(outside.path());
  for (bool validate : {false, true}) {
    for (const Doc& doc : docs) {
      writeFile(work.file("doc.xml"), doc.text);
      CSaxRecorder rec;
      CXmlSaxReader reader;
      reader.setContentHandler(&rec);
      reader.setErrorHandler(&rec);
      ASSERT_TRUE(reader.setFeature(u"schema-validation", validate));
      ASSERT_TRUE(reader.addSchema(u"urn:test:sax", work.file("dictport.xsd")));
      EXPECT_EQ(reader.parseFile(work.file("doc.xml")), doc.parses) << doc.text;
      EXPECT_EQ(rec.events.back().rfind(doc.lastEvent, 0), 0u) << doc.text;
      EXPECT_FALSE(net.wasContacted()) << "validate=" << validate << "\n" << doc.text;
      EXPECT_EQ(watch.opens(), 0) << "validate=" << validate << "\n" << doc.text;
    }
  }
  // The watch does see opens: one of our own.
  kttest::readFile(outside.file("outside.ent"));
  EXPECT_GE(watch.opens(), 1);
}

}  // namespace
