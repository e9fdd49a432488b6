// The description: built-in Russian texts, loading from the settings file
// and the load count.
#include "money/inwordsdesc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/iniwalk.h"
#include "money/cp866lit.h"
#include "money/inwords.h"

// The std::string copies the characters up to the terminator, so the table entries own their text
// and do not depend on the literal's buffer.
#define RU(text) std::string(cp866Lit(text).data())

namespace {

// The blank forms and gender 1 are set beforehand because inWordsParseForms writes just the parts
// it finds. "рубль,рубля,рублей,m" fills the three forms and leaves gender 1; a list ending in
// ",f" gives 2.
InWordsForms forms(const std::string& list) {
  InWordsForms f = {{"", "", ""}, 1};
  inWordsParseForms(list.c_str(), f);
  return f;
}

// Returns the table with its day words not yet composed: days[20] and days[30] hold the bare
// stems, and days[21] to days[28] are empty. composeDays has to run once on the result before the
// day words can be used.
InWordsDesc builtIn() {
  InWordsDesc d;
  d.language = d.algorithm = "Rus";
  d.minus = RU("минус");
  d.unitShort = RU("руб.");
  d.subunitShort = RU("коп.");
  // The three forms go with 1, with 2 to 4, and with 5 and up: 1 рубль, 2 рубля, 5 рублей.
  // inWordsGroup returns that class as 1 to 3, and the spellers take form[class - 1].
  d.unit = forms(RU("рубль,рубля,рублей,m"));
  d.subunit = forms(RU("копейка,копейки,копеек,f"));
  d.thousands = forms(RU("тысяча,тысячи,тысяч,f"));
  d.millions = forms(RU("миллион,миллиона,миллионов,m"));
  d.billions = forms(RU("миллиард,миллиарда,миллиардов,m"));
  d.trillions = forms(RU("триллион,триллиона,триллионов,m"));
  const std::string months[12] = {RU("января"),   RU("февраля"), RU("марта"),  RU("апреля"),
                                  RU("мая"),      RU("июня"),    RU("июля"),   RU("августа"),
                                  RU("сентября"), RU("октября"), RU("ноября"), RU("декабря")};
  for (int i = 0; i < 12; ++i) d.months[i] = months[i];
  // Index is day minus one, so entry 20 should read "twenty-first" but holds the stem "двадцать",
  // which composeDays shares among the days 21 to 29.
  const std::string days[21] = {RU("первое"),        RU("второе"),        RU("третье"),
                                RU("четвертое"),     RU("пятое"),         RU("шестое"),
                                RU("седьмое"),       RU("восьмое"),       RU("девятое"),
                                RU("десятое"),       RU("одиннадцатое"),  RU("двенадцатое"),
                                RU("тринадцатое"),   RU("четырнадцатое"), RU("пятнадцатое"),
                                RU("шестнадцатое"),  RU("семнадцатое"),   RU("восемнадцатое"),
                                RU("девятнадцатое"), RU("двадцатое"),     RU("двадцать")};
  for (int i = 0; i < 21; ++i) d.days[i] = days[i];
  d.days[29] = RU("тридцатое");
  d.days[30] = RU("тридцать");
  d.year = RU("г.");
  d.oneFeminine = RU("одна");
  d.oneNeuter = RU("одно");
  d.twoFeminine = RU("две");
  const std::string numbers[20] = {
      RU("ноль"),        RU("один"),       RU("два"),          RU("три"),
      RU("четыре"),      RU("пять"),       RU("шесть"),        RU("семь"),
      RU("восемь"),      RU("девять"),     RU("десять"),       RU("одиннадцать"),
      RU("двенадцать"),  RU("тринадцать"), RU("четырнадцать"), RU("пятнадцать"),
      RU("шестнадцать"), RU("семнадцать"), RU("восемнадцать"), RU("девятнадцать")};
  for (int i = 0; i < 20; ++i) d.numbers[i] = numbers[i];
  const std::string tens[9] = {RU("десять"),    RU("двадцать"),    RU("тридцать"),
                               RU("сорок"),     RU("пятьдесят"),   RU("шестьдесят"),
                               RU("семьдесят"), RU("восемьдесят"), RU("девяносто")};
  const std::string hundreds[9] = {RU("сто"),       RU("двести"),    RU("триста"),
                                   RU("четыреста"), RU("пятьсот"),   RU("шестьсот"),
                                   RU("семьсот"),   RU("восемьсот"), RU("девятьсот")};
  for (int i = 0; i < 9; ++i) {
    d.tens[i] = tens[i];
    d.hundreds[i] = hundreds[i];
  }
  // Index i stands for i + 1 decimals: tenths at 0, hundredths at 1, up to 14 decimals at 13.
  // fractionKeys follows the same order.
  const std::string fractions[14] = {RU("десятая,десятой,десятых,f"),
                                     RU("сотая,сотой,сотых,f"),
                                     RU("тысячная,тысячной,тысячных,f"),
                                     RU("десятитысячная,десятитысячной,десятитысячных,f"),
                                     RU("стотысячная,стотысячной,стотысячных,f"),
                                     RU("миллионная,миллионной,миллионных,f"),
                                     RU("десятимиллионная,десятимиллионной,десятимиллионных,f"),
                                     RU("стомиллионная,стомиллионной,стомиллионных,f"),
                                     RU("миллиардная,миллиардной,миллиардных,f"),
                                     RU("десятимиллиардная,десятимиллиардной,десятимиллиардных,f"),
                                     RU("стомиллиардная,стомиллиардной,стомиллиардных,f"),
                                     RU("триллионная,триллионной,триллионных,f"),
                                     RU("десятитриллионная,десятитриллионной,десятитриллионных,f"),
                                     RU("стотриллионная,стотриллионной,стотриллионных,f")};
  for (int i = 0; i < 14; ++i) d.fractions[i] = forms(fractions[i]);
  d.whole = forms(RU("целая,целой,целых,f"));
  // The entry with code 0 copies unit and subunit, so it has to come after both are set. A later
  // change of d.unit does not reach it, which is why inWordsInit copies the two again after
  // loading.
  d.currencies.push_back({0, d.unit, d.subunit});
  d.ansi = false;
  return d;
}

// The composed day words: twenty-second to twenty-ninth, thirty-first.
void composeDays(InWordsDesc& d) {
  // The bare stem has to be copied before the next loop extends days[20]; otherwise day 22 would
  // start from "двадцать первое" instead of "двадцать".
  for (int i = 21; i < 29; ++i) d.days[i] = d.days[20];
  // Appends the words for 1 to 9 to the stems, so days[24] becomes "двадцать пятое". An empty
  // ordinal leaves the stem without a trailing blank. A second run on the same table would append
  // the ordinals again.
  for (int i = 20; i < 29; ++i)
    if (!d.days[i - 20].empty()) d.days[i] += " " + d.days[i - 20];
  if (!d.days[0].empty()) d.days[30] += " " + d.days[0];
}

InWordsDesc composed(InWordsDesc d) {
  composeDays(d);
  return d;
}

// Composed at start-up, so the spellers have complete built-in words even when inWordsInit is not
// called.
InWordsDesc desc = composed(builtIn());
// Counts the inWordsInit calls not yet matched by inWordsDone. The table is loaded on the step
// from 0 to 1, and the added currencies are dropped on the step back to 0.
int loadCount = 0;

// Ties a settings key to the member it fills, so onKey can handle a new key of this kind with one
// more table row.
struct FormKey {
  const char* key;
  InWordsForms InWordsDesc::*field;
};

const FormKey formKeys[] = {
    {"RUB", &InWordsDesc::unit},      {"KOP", &InWordsDesc::subunit},
    {"TSC", &InWordsDesc::thousands}, {"MLN", &InWordsDesc::millions},
    {"MRD", &InWordsDesc::billions},  {"TRN", &InWordsDesc::trillions},
    {"IVAL", &InWordsDesc::whole},
};

// Position matters: the key at index i fills desc.fractions[i], so FTEN goes to tenths and FHNDTRN
// to the fourteenth entry.
const char* const fractionKeys[14] = {"FTEN",    "FHNDR",   "FTSC",    "FTENTSC", "FHNDTSC",
                                      "FMLN",    "FTENMLN", "FHNDMLN", "FMRD",    "FTENMRD",
                                      "FHNDMRD", "FTRN",    "FTENTRN", "FHNDTRN"};

struct WordKey {
  const char* key;
  std::string InWordsDesc::*field;
};

const WordKey wordKeys[] = {
    {"LANGUAGE", &InWordsDesc::language}, {"ALGORITM", &InWordsDesc::algorithm},
    {"NEG", &InWordsDesc::minus},         {"RUBX", &InWordsDesc::unitShort},
    {"KOPX", &InWordsDesc::subunitShort}, {"YEAR", &InWordsDesc::year},
    {"N1A", &InWordsDesc::oneFeminine},   {"N1O", &InWordsDesc::oneNeuter},
    {"N2A", &InWordsDesc::twoFeminine},
};

// The number after a one-letter prefix, or -1 when the rest is not all
// digits.
int numberAfter(const char* key) {
  // A lone prefix would pass the digit loop and read as 0, so a key "N" would replace the word for
  // zero.
  if (!key[1]) return -1;
  for (const char* p = key + 1; *p; ++p)
    if (*p < '0' || *p > '9') return -1;
  return std::atoi(key + 1);
}

// Takes keys such as CUR840A and CUR840B: three characters of code, then A for the unit forms or B
// for the sub-unit forms. The two keys may come in either order, since the first one met creates
// the entry and the other finds it.
void currencyKey(const char* key, const char* value) {
  // Six characters guarantee the code at 3 to 5, and make key[6] at worst the terminator, which
  // matches neither letter.
  if (std::strlen(key) < 6) return;
  int code = std::atoi(std::string(key + 3, 3).c_str());
  if (code < 0) return;
  InWordsCurrency* cur = nullptr;
  for (InWordsCurrency& c : desc.currencies)
    if (c.code == code) cur = &c;
  if (!cur) {
    // Forms the file does not give spell as an unknown currency would.
    desc.currencies.push_back({code, {{"???", "???", "???"}, 1}, {{"???", "???", "???"}, 1}});
    // The pointer is taken after push_back, because growing the vector may move its elements.
    cur = &desc.currencies.back();
  }
  if (key[6] == 'A') inWordsParseForms(value, cur->unit);
  if (key[6] == 'B') inWordsParseForms(value, cur->subunit);
}

// Claims every key made of N and digits, even one with no slot: N21 changes nothing but still
// returns true. N7 sets numbers[7], N40 sets tens[3] and N300 sets hundreds[2]. N10 lands in
// numbers, which inWordsGroup reads for 10 to 19.
bool numberKey(const char* key, const char* value) {
  int n = key[0] == 'N' ? numberAfter(key) : -1;
  if (n < 0) return false;
  if (n < 20)
    desc.numbers[n] = value;
  else if (n < 100 && n % 10 == 0)
    desc.tens[n / 10 - 1] = value;
  else if (n < 1000 && n % 100 == 0)
    desc.hundreds[n / 100 - 1] = value;
  return true;
}

bool dateKey(const char* key, const char* value) {
  int n = numberAfter(key);
  if (n < 1) return false;
  if (key[0] == 'M' && n <= 12) {
    desc.months[n - 1] = value;
    return true;
  }
  // D22 to D29 are refused because composeDays builds those days. D21 and D31 therefore have to
  // give the bare stems for twenty and thirty, not finished ordinals.
  if (key[0] == 'D' && (n <= 21 || n == 30 || n == 31)) {
    desc.days[n - 1] = value;
    return true;
  }
  return false;
}

// Called by iniWalk with one key and its value. Keys are compared case-sensitively, exact names
// come before the CUR prefix and the numbered keys, and an unknown key is ignored. The return
// value is 0 on every path.
int onKey(const char* key, const char* value, void*) {
  if (std::strcmp(key, "ANSI") == 0) {
    std::string v = value;
    // Only ASCII letters are raised, so "yes" and "Yes" both count as "YES"; other values switch
    // the flag off.
    for (char& c : v) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    desc.ansi = v == "YES";
    return 0;
  }
  for (const WordKey& w : wordKeys)
    if (std::strcmp(key, w.key) == 0) {
      desc.*w.field = value;
      return 0;
    }
  for (const FormKey& f : formKeys)
    if (std::strcmp(key, f.key) == 0) {
      inWordsParseForms(value, desc.*f.field);
      return 0;
    }
  for (int i = 0; i < 14; ++i)
    if (std::strcmp(key, fractionKeys[i]) == 0) {
      inWordsParseForms(value, desc.fractions[i]);
      return 0;
    }
  if (std::strncmp(key, "CUR", 3) == 0) {
    currencyKey(key, value);
    return 0;
  }
  if (!numberKey(key, value)) dateKey(key, value);
  return 0;
}

}  // namespace

// Hands out the one live table, not a copy, so a later load or release changes what a kept
// reference shows.
const InWordsDesc& inWordsDesc() { return desc; }

// Stores a form only when a comma closes it, and leaves the other members as they were: "a,b,"
// replaces two forms and keeps the third and the gender. After the third comma comes the gender,
// where f or F gives 2 and other non-empty text gives 1. A fourth comma ends the reading.
void inWordsParseForms(const char* text, InWordsForms& forms) {
  std::string parts[4];
  int commas = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == ',' && commas < 3)
      ++commas;
    else if (*p == ',')
      break;
    else
      parts[commas] += *p;
  }
  for (int i = 0; i < commas; ++i) forms.form[i] = parts[i];
  if (commas == 3 && !parts[3].empty()) forms.gender = parts[3] == "f" || parts[3] == "F" ? 2 : 1;
}

void inWordsInit(const char* fileName) {
  // Nested calls just raise the count; their file name is not looked at while a load is active.
  if (loadCount++ > 0) return;
  // Starts again from the uncomposed built-in words, so keys absent from the file keep their
  // defaults, and composeDays below meets bare stems rather than finished days.
  desc = builtIn();
  iniWalk(fileName ? fileName : "locale.ini", onKey, nullptr, nullptr);
  // RUB and KOP fill desc.unit and desc.subunit, so the code 0 entry is brought into line here.
  // This also overrides forms a CUR000 key may have put there.
  desc.currencies[0].unit = desc.unit;
  desc.currencies[0].subunit = desc.subunit;
  composeDays(desc);
}

void inWordsInitDefault() { inWordsInit("locale.ini"); }

void inWordsDone() {
  // A call without a matching init leaves the count at 0 and changes nothing.
  if (loadCount == 0 || --loadCount > 0) return;
  // Drops the currencies added from the file but keeps the code 0 entry. The other loaded words
  // stay in use until the next inWordsInit rebuilds the table.
  desc.currencies.resize(1);
}
