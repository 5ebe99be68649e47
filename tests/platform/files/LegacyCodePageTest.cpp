/*
 * Tests that LegacyCodePage() picks a code page from the LC_ALL, LC_CTYPE and LANG variables, with
 * the first one set winning. A charset named in the locale is kept as it is. A UTF-8 or
 * charset-less locale gets a code page chosen by its language. An unset, C, POSIX or
 * unknown-charset locale gets WINDOWS-1252, even when its language would otherwise choose another
 * code page, as "ja_JP.NO-SUCH-CHARSET" shows. Each case sets all three variables through
 * ScopedLocale, which restores them when it goes out of scope.
 */
#include "platform/LegacyCodePage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/Encoding.h"

#include "tests/platform/files/ScopedLocale.h"

namespace {

// std::nullopt leaves a variable unset, which is not the same as setting it to an empty string.
struct LocaleCase {
  std::optional<std::string> lcAll, lcCtype, lang;
  const char* codePage;
};

TEST(LegacyCodePage, ALocaleThatNamesALegacyCharsetKeepsIt) {
  // The later cases test precedence: LC_ALL "en_US.UTF-8" hides LC_CTYPE's KOI8-R, and its UTF-8
  // maps by language to WINDOWS-1252; with LC_ALL empty, LC_CTYPE decides instead.
  const LocaleCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "C", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "POSIX", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "xx_XX.NO-SUCH-CHARSET", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "ja_JP.NO-SUCH-CHARSET", "WINDOWS-1252"},
      {std::nullopt, std::nullopt, "ja_JP.eucJP", "eucJP"},
      {std::nullopt, std::nullopt, "ru_RU.KOI8-R", "KOI8-R"},
      {std::nullopt, std::nullopt, "de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {std::nullopt, "ru_RU.KOI8-R", "ja_JP.eucJP", "KOI8-R"},
      {"en_US.UTF-8", "ru_RU.KOI8-R", "ja_JP.eucJP", "WINDOWS-1252"},
      {"", "ru_RU.KOI8-R", "en_US.UTF-8", "KOI8-R"},  // empty counts as unset
      {"ja_JP.UTF-8", "ru_RU.KOI8-R", std::nullopt, "CP932"},
  };
  for (const LocaleCase& c : cases) {
    // Labels a failing case by its three values in LC_ALL, LC_CTYPE, LANG order, with "-" for
    // unset.
    SCOPED_TRACE(c.lcAll.value_or("-") + " " + c.lcCtype.value_or("-") + " " + c.lang.value_or("-"));
    // ScopedLocale takes its arguments in the reverse order of the struct fields: LANG first,
    // LC_ALL last.
    ScopedLocale locale(c.lang, c.lcCtype, c.lcAll);
    EXPECT_EQ(LegacyCodePage(), c.codePage);
  }
}

struct LanguageCase {
  const char* locale;
  const char* codePage;
};

// Without a legacy charset of its own, a locale gets the code page that Windows uses for
// its language, in which the teacher's files were written.
class LegacyCodePageByLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LegacyCodePageByLanguage, FollowsTheLanguage) {
  ScopedLocale locale(GetParam().locale);
  EXPECT_EQ(LegacyCodePage(), GetParam().codePage);
  // The mapped name must also be a charset the encoding layer accepts, so that it can be used for
  // decoding.
  EXPECT_TRUE(IsKnownCharset(GetParam().codePage));
}

// The last cases guard the language match: "jam" must not match "ja", and "zh" without a territory
// cannot choose between CP936 and CP950, so it falls back to WINDOWS-1252.
INSTANTIATE_TEST_SUITE_P(
    Locales, LegacyCodePageByLanguage,
    ::testing::Values(
        LanguageCase{"ja_JP.UTF-8", "CP932"}, LanguageCase{"ja_JP.utf8", "CP932"},
        LanguageCase{"ja_JP", "CP932"}, LanguageCase{"ja", "CP932"},
        LanguageCase{"zh_CN.UTF-8", "CP936"}, LanguageCase{"zh_SG.UTF-8", "CP936"},
        LanguageCase{"zh_TW.UTF-8", "CP950"}, LanguageCase{"zh_HK.UTF-8", "CP950"},
        LanguageCase{"ko_KR.UTF-8", "CP949"},
        LanguageCase{"ru_RU.UTF-8", "WINDOWS-1251"}, LanguageCase{"uk_UA.UTF-8", "WINDOWS-1251"},
        LanguageCase{"bg_BG.UTF-8", "WINDOWS-1251"}, LanguageCase{"be_BY.UTF-8", "WINDOWS-1251"},
        LanguageCase{"sr_RS.UTF-8", "WINDOWS-1251"},
        LanguageCase{"el_GR.UTF-8", "WINDOWS-1253"}, LanguageCase{"tr_TR.UTF-8", "WINDOWS-1254"},
        LanguageCase{"he_IL.UTF-8", "WINDOWS-1255"}, LanguageCase{"ar_EG.UTF-8", "WINDOWS-1256"},
        LanguageCase{"fa_IR.UTF-8", "WINDOWS-1256"},
        LanguageCase{"pl_PL.UTF-8", "WINDOWS-1250"}, LanguageCase{"cs_CZ.UTF-8", "WINDOWS-1250"},
        LanguageCase{"sk_SK.UTF-8", "WINDOWS-1250"}, LanguageCase{"hu_HU.UTF-8", "WINDOWS-1250"},
        LanguageCase{"sl_SI.UTF-8", "WINDOWS-1250"}, LanguageCase{"hr_HR.UTF-8", "WINDOWS-1250"},
        LanguageCase{"ro_RO.UTF-8", "WINDOWS-1250"},
        LanguageCase{"et_EE.UTF-8", "WINDOWS-1257"}, LanguageCase{"lv_LV.UTF-8", "WINDOWS-1257"},
        LanguageCase{"lt_LT.UTF-8", "WINDOWS-1257"},
        LanguageCase{"vi_VN.UTF-8", "WINDOWS-1258"}, LanguageCase{"th_TH.UTF-8", "CP874"},
        // Everything else, and languages that only share a prefix with one in the list.
        LanguageCase{"en_US.UTF-8", "WINDOWS-1252"}, LanguageCase{"en_US.utf8", "WINDOWS-1252"},
        LanguageCase{"de_DE", "WINDOWS-1252"},
        LanguageCase{"fr_FR.UTF-8@euro", "WINDOWS-1252"}, LanguageCase{"C.UTF-8", "WINDOWS-1252"},
        LanguageCase{"jam_JM.UTF-8", "WINDOWS-1252"}, LanguageCase{"zh.UTF-8", "WINDOWS-1252"}),
    [](const auto& info) {
      std::string name;
      // gtest parameter names allow only letters, digits and underscores, so "ja_JP.UTF-8" becomes
      // "ja_JP_UTF_8". The generated names stay distinct, for example "en_US_UTF_8" and
      // "en_US_utf8".
      for (const char c : std::string(info.param.locale)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
