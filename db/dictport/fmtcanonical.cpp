/*
 * Recognises one exact XML form in a single forward pass and turns it into content handler events.
 * The scan walks the whole document first, decoding values into one pool and recording attributes
 * and start and end events by position. Only when the last byte has been accepted are the recorded
 * events replayed, so a declined document has delivered none. The rule tables drive the scan: they
 * give the element names, the attributes each element must carry and the type of each value. Both
 * public calls refill the same buffers, so one reader serves one document at a time.
 */
#include "fmtcanonical.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmtcodes.h"
#include "fmtxmlns.h"

namespace {

enum class ValueType { text, integer, boolean, blobType, fieldType, segmentType };

// Names as written and as reported (ASCII).
struct AttributeRule {
  std::u16string_view name;
  ValueType type;
};

// The count must stay below 32: element() keeps one bit per attribute in a uint32_t and compares
// it with (1 << count) - 1.
struct ElementRule {
  std::u16string_view name;
  const AttributeRule* attributes;
  size_t count;
};

using VT = ValueType;

// A row's index is its bit in the mask of attributes seen, so the order here does not bind the
// order in the file. Nine rows give the full mask 511.
constexpr AttributeRule kTable[] = {
    {u"T_NAME", VT::text},          {u"T_OWNER", VT::text},        {u"T_CACHESIZE", VT::integer},
    {u"T_PKIDX", VT::integer},      {u"T_BLOBTYPE", VT::blobType}, {u"T_BLOBLEN", VT::integer},
    {u"TF_TEMPORARY", VT::boolean}, {u"TF_STRUCT", VT::boolean},   {u"T_COMMENT", VT::text}};
constexpr AttributeRule kField[] = {{u"T_NAME", VT::text},        {u"T_TYPE", VT::fieldType},
                                    {u"T_SIZE", VT::integer},     {u"T_OUTLEN", VT::integer},
                                    {u"T_DECPOINT", VT::integer}, {u"T_HIDDEN", VT::boolean},
                                    {u"T_COMMENT", VT::text}};
constexpr AttributeRule kKey[] = {{u"T_KEYNUM", VT::integer},      {u"TF_DUPLICATES", VT::boolean},
                                  {u"TF_MODIFIABLE", VT::boolean}, {u"TF_BINARY", VT::boolean},
                                  {u"TF_NULLVAL", VT::boolean},    {u"TF_SUPPLEMENT", VT::boolean},
                                  {u"TF_EXTENDED", VT::boolean},   {u"TF_MANUAL", VT::boolean}};
constexpr AttributeRule kSegment[] = {
    {u"T_FIELD", VT::text},     {u"TF_ALTERNATE", VT::boolean}, {u"TF_DESCENDING", VT::boolean},
    {u"TF_LOCAL", VT::boolean}, {u"T_TYPE", VT::segmentType},   {u"T_NULLVAL", VT::integer},
    {u"T_ISREAL", VT::boolean}, {u"T_COMMENT", VT::text}};

// The values index kElements, so both must keep the same order.
enum Element { kRootElement, kTableElement, kFieldElement, kKeyElement, kSegmentElement };

constexpr ElementRule kElements[] = {
    {u"TableList", nullptr, 0},
    {u"Table", kTable, std::size(kTable)},
    {u"Field", kField, std::size(kField)},
    {u"Key", kKey, std::size(kKey)},
    {u"Segment", kSegment, std::size(kSegment)},
};

// The root's one reported attribute: the namespace declarations are not
// reported, the schema location is.
constexpr std::u16string_view kSchemaLocation = u"schemaLocation";
// The leading space separates the namespace from the schema file. rootStart() expects this text
// right after the namespace, and replay() joins the two again.
constexpr std::u16string_view kLocationTail = u" dictport.xsd";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The exporter's integers: the schema's pattern, within 32 bits.
bool isInteger(std::u16string_view v) {
  size_t i = v.size() > 0 && v[0] == u'-' ? 1 : 0;
  // Refuses an empty text, a lone "-", and leading zeros such as "007", while "0" passes. At most
  // ten digits also keeps the sum below from overflowing 64 bits.
  if (i == v.size() || v.size() - i > 10 || (v[i] == u'0' && v.size() - i > 1)) return false;
  int64_t value = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < u'0' || v[i] > u'9') return false;
    value = value * 10 + (v[i] - u'0');
  }
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
  return v[0] == u'-' ? value <= int64_t(1) << 31 : value < int64_t(1) << 31;
}

// A code table's name exactly as the table (and the schema) spell it.
bool isCodeName(int32_t (*byName)(std::u16string_view), const std::u16string& (*nameOf)(int32_t),
                std::u16string_view v) {
  try {
    // The lookup ignores case, so the name is fetched back and compared exactly: "ft_int16" finds
    // 0, whose name is "FT_INT16", and is refused. An unknown name throws, which counts as a
    // refusal too.
    return nameOf(byName(v)) == v;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool hasType(ValueType type, std::u16string_view v) {
  switch (type) {
    case VT::text:
      return true;
    case VT::integer:
      return isInteger(v);
    case VT::boolean:
      return v == u"true" || v == u"false";
    case VT::blobType:
      return isCodeName(blobTypeByName, blobTypeName, v);
    case VT::fieldType:
      return isCodeName(fieldTypeByName, fieldTypeName, v);
    case VT::segmentType:
      return isCodeName(segmentTypeByName, segmentTypeName, v);
  }
  return false;
}

struct Attribute {
  const AttributeRule* rule;
  // Offsets, not views: the pool may move its storage while later values are appended.
  size_t at, length;  // in the value pool
};

struct Event {
  Element element;
  bool start;
  size_t first, count;  // attributes
};

}  // namespace

// Cleared at the start of each scan, which keeps the vectors' capacity for the next document.
struct CFmtCanonicalReader::Buffers {
  std::u16string pool;  // the values, decoded
  std::vector<Attribute> attributes;
  std::vector<Event> events;
};

namespace {

class CCanonicalScan {
 public:
  // The bytes are not copied, so they must outlive the scan.
  CCanonicalScan(std::string_view bytes, CFmtCanonicalReader::Buffers& buffers)
      : p_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        pool_(buffers.pool),
        attributes_(buffers.attributes),
        events_(buffers.events) {
    pool_.clear();
    attributes_.clear();
    events_.clear();
  }

  bool document() {
    // The byte-order mark is optional, so the result is ignored.
    take("\xEF\xBB\xBF");
    if (!take("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) return false;
    blanks();
    if (!rootStart()) return false;
    size_t tables = 0;
    for (;;) {
      blanks();
      // The end tag is tried before a Table. At the end of the input both fail, which ends the
      // loop with a refusal.
      if (take("</TableList>")) break;
      if (!element(kTableElement)) return false;
      ++tables;
    }
    events_.push_back({kRootElement, false, 0, 0});
    blanks();
    // A list without a Table is declined, as is anything but white space after the root's end tag.
    return tables > 0 && p_ == end_;
  }

  // Call only after document() returned true; otherwise the events can be a partial record. A
  // false answer from the handler ends the replay at once.
  CXmlSaxReader::Shortcut replay(IXmlSaxContentHandler& content) const {
    static const std::u16string location = kFmtNamespaceUri + std::u16string(kLocationTail);
    std::vector<XmlSaxAttribute> list;
    content.startDocument();
    for (const Event& e : events_) {
      const std::u16string_view name = kElements[e.element].name;
      if (!e.start) {
        if (!content.endElement(kFmtNamespaceUri, name)) return CXmlSaxReader::Shortcut::stopped;
        continue;
      }
      list.clear();
      if (e.element == kRootElement) list.push_back({kSchemaLocation, location});
      for (size_t i = e.first; i < e.first + e.count; ++i) {
        const Attribute& a = attributes_[i];
        list.push_back({a.rule->name, std::u16string_view(pool_).substr(a.at, a.length)});
      }
      if (!content.startElement(kFmtNamespaceUri, name, list))
        return CXmlSaxReader::Shortcut::stopped;
    }
    return CXmlSaxReader::Shortcut::read;
  }

 private:
  const char* p_;
  const char* const end_;
  std::u16string& pool_;
  std::vector<Attribute>& attributes_;
  std::vector<Event>& events_;

  // Moves on only when the whole text matches, so a failed try leaves the position for the next
  // alternative.
  bool take(std::string_view s) {
    if (size_t(end_ - p_) < s.size() || std::string_view(p_, s.size()) != s) return false;
    p_ += s.size();
    return true;
  }
  bool take(std::u16string_view ascii) {
    if (size_t(end_ - p_) < ascii.size()) return false;
    // The byte goes through unsigned char, so one above 0x7F cannot be sign-extended into another
    // code unit.
    for (size_t i = 0; i < ascii.size(); ++i)
      if (char16_t(static_cast<unsigned char>(p_[i])) != ascii[i]) return false;
    p_ += ascii.size();
    return true;
  }
  // Tests a prefix only and takes nothing: "<Keys" passes for Key here and is refused by
  // element(), which checks the character after the name.
  bool startsWith(Element kind) const {
    const std::u16string_view name = kElements[kind].name;
    return size_t(end_ - p_) > name.size() && p_[0] == '<' &&
           std::equal(name.begin(), name.end(), p_ + 1);
  }
  // The result tells whether anything was skipped: callers test it where a separator is required
  // and ignore it where blanks are optional.
  bool blanks() {
    const char* from = p_;
    while (p_ < end_ && isBlank(*p_)) ++p_;
    return p_ > from;
  }

  // The three root attributes must come in this order and in double quotes; another order declines
  // the document.
  bool rootStart() {
    if (!(take("<TableList") && blanks() &&
          take("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"") && blanks() &&
          take("xsi:schemaLocation=\"") && take(kFmtNamespaceUri) && take(kLocationTail) &&
          take("\"") && blanks() && take("xmlns=\"") && take(kFmtNamespaceUri) && take("\"")))
      return false;
    blanks();
    if (!take(">")) return false;
    events_.push_back({kRootElement, true, 0, 0});
    return true;
  }

  // One element of the kind with its children, from its start tag on.
  bool element(Element kind) {
    const ElementRule& rule = kElements[kind];
    if (!take("<") || !take(rule.name) || p_ == end_ || !(isBlank(*p_) || *p_ == '/' || *p_ == '>'))
      return false;
    const size_t first = attributes_.size();
    uint32_t seen = 0;
    for (;;) {
      // A blank must precede each attribute, so a="1"b="2" is declined, but none is needed before
      // "/" or ">".
      const bool blank = blanks();
      if (p_ < end_ && (*p_ == '/' || *p_ == '>')) break;
      if (!blank || !attribute(rule, seen)) return false;
    }
    // Every attribute of the rule must have been seen: a Key has eight, so the mask must be 255.
    if (seen != (uint32_t(1) << rule.count) - 1) return false;
    // Recorded before the children are read, since they append their own attributes to the same
    // vector; the count would otherwise include them.
    events_.push_back({kind, true, first, attributes_.size() - first});
    if (!take("/>")) {
      if (!take(">") || !children(kind)) return false;
    }
    // Recorded for the "/>" form as well, so each start event has its end event.
    events_.push_back({kind, false, 0, 0});
    return true;
  }

  // The children of a Table (Fields, then Keys) or a Key (Segments), up to
  // and with the end tag; Fields and Segments have none.
  bool children(Element kind) {
    // Set by the first Key, after which a Field is declined. Recursion goes no deeper than Table,
    // Key, Segment.
    bool keys = false;
    for (;;) {
      blanks();
      if (take("</")) return take(kElements[kind].name) && take(">");
      Element child;
      if (kind == kKeyElement && startsWith(kSegmentElement))
        child = kSegmentElement;
      else if (kind == kTableElement && !keys && startsWith(kFieldElement))
        child = kFieldElement;
      else if (kind == kTableElement && startsWith(kKeyElement))
        child = kKeyElement, keys = true;
      else
        return false;
      if (!element(child)) return false;
    }
  }

  bool attribute(const ElementRule& rule, uint32_t& seen) {
    const char* name = p_;
    while (p_ < end_ && ((*p_ >= 'A' && *p_ <= 'Z') || *p_ == '_')) ++p_;
    const std::string_view written(name, size_t(p_ - name));
    auto is = [&](std::u16string_view n) {
      return n.size() == written.size() && std::equal(n.begin(), n.end(), written.begin());
    };
    size_t i = 0;
    while (i < rule.count && !is(rule.attributes[i].name)) ++i;
    // Declines an unknown name, a second occurrence, or blanks around the equals sign.
    if (i == rule.count || (seen >> i & 1) || !take("=\"")) return false;
    seen |= uint32_t(1) << i;
    const size_t at = pool_.size();
    if (!value()) return false;
    const AttributeRule& a = rule.attributes[i];
    // The type is checked on the decoded text, from this value's start to the pool's end.
    if (!hasType(a.type, std::u16string_view(pool_).substr(at))) return false;
    attributes_.push_back({&a, at, pool_.size() - at});
    return true;
  }

  // A value up to its closing quote, decoded into the pool: UTF-8 of the
  // first plane without control characters, the predefined entities and
  // the exporter's three character references.
  bool value() {
    // Matched exactly as spelled, so "&#9;" or "&#xa;" declines the document although XML gives
    // them the same meaning.
    static constexpr struct {
      std::string_view text;
      char16_t unit;
    } kEntities[] = {{"&amp;", u'&'},   {"&lt;", u'<'},   {"&gt;", u'>'},   {"&quot;", u'"'},
                     {"&apos;", u'\''}, {"&#x9;", u'\t'}, {"&#xA;", u'\n'}, {"&#xD;", u'\r'}};
    while (p_ < end_) {
      const auto b = static_cast<unsigned char>(*p_);
      if (b == '"') {
        ++p_;
        return true;
      }
      if (b == '&') {
        bool known = false;
        for (const auto& e : kEntities)
          if (take(e.text)) {
            pool_ += e.unit;
            known = true;
            break;
          }
        if (!known) return false;
        continue;
      }
      // A raw tab or line break is refused because an XML parser would turn it into a space in an
      // attribute value; keeping it would give a different text.
      if (b < 0x20 || b == '<') return false;
      if (b < 0x80) {
        pool_ += char16_t(b);
        ++p_;
        continue;
      }
      char16_t unit;
      if (!utf8Unit(unit)) return false;
      pool_ += unit;
    }
    return false;
  }

  // One two- or three-byte UTF-8 sequence of a character XML allows.
  bool utf8Unit(char16_t& unit) {
    auto at = [&](ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    auto tail = [&](ptrdiff_t i) { return (at(i) & 0xC0) == 0x80; };
    const unsigned b = at(0);
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms. Example: D0 9F gives 0x10 << 6 |
    // 0x1F = 0x41F.
    if (b >= 0xC2 && b <= 0xDF && end_ - p_ >= 2 && tail(1)) {
      unit = char16_t((b & 0x1F) << 6 | (at(1) & 0x3F));
      p_ += 2;
      return true;
    }
    // Four-byte sequences are declined here, so each character fills exactly one UTF-16 unit. The
    // length is tested before the tail bytes are read.
    if (b < 0xE0 || b > 0xEF || end_ - p_ < 3 || !tail(1) || !tail(2)) return false;
    const unsigned u = (b & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
    // Refuses overlong forms (E0 80 80 would give 0), surrogates, and 0xFFFE and 0xFFFF, which XML
    // does not allow.
    if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) return false;
    unit = char16_t(u);
    p_ += 3;
    return true;
  }
};

}  // namespace

CFmtCanonicalReader::CFmtCanonicalReader() : buffers_(std::make_unique<Buffers>()) {}
// Defined here because unique_ptr needs the complete Buffers type to delete it.
CFmtCanonicalReader::~CFmtCanonicalReader() = default;

CXmlSaxReader::Shortcut CFmtCanonicalReader::read(std::string_view bytes,
                                                  IXmlSaxContentHandler& content) {
  CCanonicalScan scan(bytes, *buffers_);
  if (!scan.document()) return CXmlSaxReader::Shortcut::declined;
  return scan.replay(content);
}

// Overwrites what an earlier read() left in the buffers.
bool CFmtCanonicalReader::isCanonical(std::string_view bytes) {
  return CCanonicalScan(bytes, *buffers_).document();
}
