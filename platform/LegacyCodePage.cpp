#include "platform/LegacyCodePage.h"

#include <cstdlib>
#include <string_view>

#include "platform/Encoding.h"
#include "platform/Text.h"

namespace {

constexpr const char* kWestern = "WINDOWS-1252";

// The locale that governs character types, looked up the way setlocale(LC_CTYPE, "") does
// (LC_ALL, then LC_CTYPE, then LANG; a variable that is set but empty counts as unset), but
// without calling setlocale, which would change the whole process.
std::string CharacterLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// The parts of a locale name: language[_territory][.codeset][@modifier].
struct LocaleName {
  std::string_view Language;
  std::string_view Territory;
  std::string_view Codeset;

  explicit LocaleName(std::string_view name) {
    name = name.substr(0, name.find('@'));
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
      Codeset = name.substr(dot + 1);
      name = name.substr(0, dot);
    }
    const std::size_t underscore = name.find('_');
    Language = name.substr(0, underscore);
    if (underscore != std::string_view::npos) Territory = name.substr(underscore + 1);
  }
};

struct LanguageCodePage {
  const char* Language;
  const char* Territory;  // "" for every territory
  const char* CodePage;
};

// The ANSI code page of Windows by language; Chinese also by territory (simplified or
// traditional script).
constexpr LanguageCodePage kCodePages[] = {
    {"ja", "", "CP932"},
    {"zh", "CN", "CP936"}, {"zh", "SG", "CP936"},
    {"zh", "TW", "CP950"}, {"zh", "HK", "CP950"},
    {"ko", "", "CP949"},
    {"ru", "", "WINDOWS-1251"}, {"uk", "", "WINDOWS-1251"}, {"bg", "", "WINDOWS-1251"},
    {"be", "", "WINDOWS-1251"}, {"sr", "", "WINDOWS-1251"},
    {"el", "", "WINDOWS-1253"},
    {"tr", "", "WINDOWS-1254"},
    {"he", "", "WINDOWS-1255"},
    {"ar", "", "WINDOWS-1256"}, {"fa", "", "WINDOWS-1256"},
    {"pl", "", "WINDOWS-1250"}, {"cs", "", "WINDOWS-1250"}, {"sk", "", "WINDOWS-1250"},
    {"hu", "", "WINDOWS-1250"}, {"sl", "", "WINDOWS-1250"}, {"hr", "", "WINDOWS-1250"},
    {"ro", "", "WINDOWS-1250"},
    {"et", "", "WINDOWS-1257"}, {"lv", "", "WINDOWS-1257"}, {"lt", "", "WINDOWS-1257"},
    {"vi", "", "WINDOWS-1258"},
    {"th", "", "CP874"},
};

std::string WindowsCodePageOf(const LocaleName& locale) {
  for (const LanguageCodePage& entry : kCodePages) {
    const std::string_view territory = entry.Territory;
    if (SameText(locale.Language, entry.Language) &&
        (territory.empty() || SameText(locale.Territory, territory))) {
      return entry.CodePage;
    }
  }
  return kWestern;
}

}  // namespace

// A locale that names a legacy codeset ("ja_JP.eucJP", "de_DE.ISO-8859-15@euro") keeps it;
// one that names a codeset iconv does not know falls back to WINDOWS-1252. A UTF-8 locale
// or one without a codeset names no legacy charset at all, so the language decides: legacy
// files then come from Windows, written in its code page for that language. "C", "POSIX"
// and no locale at all have no language of their own and give WINDOWS-1252.
std::string LegacyCodePage() {
  const std::string name = CharacterLocale();
  const LocaleName locale(name);
  if (!locale.Codeset.empty() && !IsUtf8Charset(locale.Codeset)) {
    const std::string codeset(locale.Codeset);
    return IsKnownCharset(codeset) ? codeset : kWestern;
  }
  return WindowsCodePageOf(locale);
}
