// The namespace of the XML dictionary format: written by the exporter, the
// target namespace of "dictport.xsd", and the namespace the reader
// registers that schema for.
#pragma once

inline constexpr char16_t kFmtNamespaceUri[] = u"http://dictport.ktsuite.example.org/fmt";
