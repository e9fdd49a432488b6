// The element handlers of the XML dictionary reader.  The reader keeps them
// on a stack that mirrors the open elements: a handler decides which handler
// each child element gets and pops itself at its own end tag.  The handlers
// of Table, Field, Key and Segment read their attributes when they are
// made; a bad type name is logged, sets the reader's error flag (which stops
// the parse) and leaves the element out.  A value that cannot be stored as
// written becomes the fault of its table (fmttable.h), which the import then
// refuses whole.
#pragma once

#include <memory>

#include "fmtreader.h"

class FmtElementHandler {
 public:
  explicit FmtElementHandler(CFmtReader* reader) : reader_(reader) {}
  virtual ~FmtElementHandler() = default;
  // Makes the child's handler and pushes it.
  virtual void startElement(const XmlElementInfo& info);
  // Finishes the element, then pops (and so deletes) this handler.
  virtual void endElement(const XmlElementInfo& info);
  virtual void characters(const std::u16string&, int) {}
  virtual bool isRoot() const { return false; }

 protected:
  CFmtReader* reader_;
  void pushUnknown();
};

class UnknownHandler : public FmtElementHandler {
 public:
  using FmtElementHandler::FmtElementHandler;
};

class RootHandler : public FmtElementHandler {
 public:
  using FmtElementHandler::FmtElementHandler;
  void startElement(const XmlElementInfo& info) override;
  bool isRoot() const override { return true; }
};

class EmptyRootHandler : public FmtElementHandler {
 public:
  using FmtElementHandler::FmtElementHandler;
};

class TableListHandler : public FmtElementHandler {
 public:
  using FmtElementHandler::FmtElementHandler;
  void startElement(const XmlElementInfo& info) override;
};

class TableHandler : public FmtElementHandler {
 public:
  TableHandler(CFmtReader* reader, const XmlElementInfo& info);
  void startElement(const XmlElementInfo& info) override;
  void endElement(const XmlElementInfo& info) override;
  FmtTableElement& table() { return *table_; }
  // Takes the next field's offset (the sizes before it, summed in 64 bits);
  // one that T_OFFSET cannot hold becomes the table's fault.
  void addOffset(const std::u16string& field, int32_t size);

 private:
  std::shared_ptr<FmtTableElement> table_ = std::make_shared<FmtTableElement>();
  int64_t offset_ = 0;
};

class FieldHandler : public FmtElementHandler {
 public:
  FieldHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info);
};

class FmtKeyHandler : public FmtElementHandler {
 public:
  FmtKeyHandler(CFmtReader* reader, TableHandler* parent, const XmlElementInfo& info);
  void startElement(const XmlElementInfo& info) override;
  void endElement(const XmlElementInfo& info) override;
  FmtKeyElement& key() { return key_; }
  FmtTableElement& table() { return parent_->table(); }

 private:
  TableHandler* parent_;
  FmtKeyElement key_;
};

class FmtKeySegmentHandler : public FmtElementHandler {
 public:
  FmtKeySegmentHandler(CFmtReader* reader, FmtKeyHandler* parent, const XmlElementInfo& info);
};
