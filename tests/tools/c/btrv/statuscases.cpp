/*
 * Looks a status up in kOwnCases first, then kStatusCases, else gives kUnknownText.
 */
#include "statuscases.h"

#include "status_texts.inc"

std::string expectedStatusText(int32_t code) {
  for (const auto& c : kOwnCases)
    if (c.code == code) return c.text;
  for (const auto& c : kStatusCases)
    if (c.code == code) return c.text;
  return kUnknownText;
}
