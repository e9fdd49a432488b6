// Escaping of the XML dictionary format's attribute values: the five markup
// characters become entities, tab, line feed and carriage return become
// character references (so that they survive attribute normalisation), and
// any other control character below 0x20 cannot be written at all: it throws
// std::runtime_error naming its position (from 0) and the whole text.
// Units from 0x20 up, surrogates included, pass unchanged.
#pragma once

#include <string>
#include <string_view>

std::u16string xmlEscape(std::u16string_view text);
