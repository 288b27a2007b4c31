// LanguageTag: canonicalisation, the Locale mapping and its round trips, system and malformed tags.
#include <casename.hpp>
#include <hoststate.hpp>
#include <i18n/languagetag.hpp>
#include <i18n/syslocaleoptions.hpp>

#include <gtest/gtest.h>

namespace
{
using xoa::lang::Locale;

// Checks that LanguageTag turns text and Locale values into one canonical tag and back. The table
// drives valid tags through the constructor, convertToLocale and convertToBcp47 in turn; the
// single tests cover other Locale layouts, the empty tag that means the system language, and
// malformed text, which must survive unchanged. The bool argument of the conversions decides
// whether an empty tag stays empty (false) or is resolved to the user-interface language (true).
struct TagCase
{
    const char* label;
    const char16_t* input;
    const char16_t* canonical;
    Locale locale;
};

// googletest finds this overload through the argument's namespace and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.label;
}

class LanguageTagTable : public testing::TestWithParam<TagCase>
{
};

TEST_P(LanguageTagTable, CanonicalisesAndRoundTripsThroughLocale)
{
    const TagCase& c = GetParam();
    const LanguageTag tag{OUString(c.input)};
    EXPECT_TRUE(tag.isValid());
    EXPECT_EQ(tag.getBcp47(false), OUString(c.canonical));
    const Locale locale = LanguageTag::convertToLocale(OUString(c.input), false);
    EXPECT_EQ(locale, c.locale) << locale.Language << "|" << locale.Country << "|"
                                << locale.Variant;
    // The way back starts from the Locale, so it gives the canonical tag and not the input: EN-us
    // becomes {en, US} and returns as en-US.
    EXPECT_EQ(LanguageTag::convertToBcp47(locale, false), OUString(c.canonical));
    EXPECT_EQ(tag.getLanguage(), c.locale.Language);
    EXPECT_EQ(tag.getCountry(), c.locale.Country);
}

// The variant stays empty while language and country can carry the whole tag. Otherwise it holds
// the full tag again, so the script in sr-Latn-RS or the extension in de-DE-u-co-phonebk is not
// lost on the way back.
INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageTagTable,
    testing::Values(TagCase{"de-CH", u"de-CH", u"de-CH", {u"de", u"CH", u""}},
                    TagCase{"en", u"en", u"en", {u"en", u"", u""}},
                    TagCase{"EN-us", u"EN-us", u"en-US", {u"en", u"US", u""}},
                    TagCase{"es-419", u"es-419", u"es-419", {u"es", u"419", u""}},
                    TagCase{"gsw-CH", u"gsw-CH", u"gsw-CH", {u"gsw", u"CH", u""}},
                    TagCase{
                        "sr-latn-rs", u"sr-latn-rs", u"sr-Latn-RS", {u"sr", u"RS", u"sr-Latn-RS"}},
                    TagCase{"zh-Hant", u"zh-Hant", u"zh-Hant", {u"zh", u"", u"zh-Hant"}},
                    TagCase{"ca-ES-valencia",
                            u"ca-ES-valencia",
                            u"ca-ES-valencia",
                            {u"ca", u"ES", u"ca-ES-valencia"}},
                    TagCase{"de-DE-u-co-phonebk",
                            u"de-DE-u-co-phonebk",
                            u"de-DE-u-co-phonebk",
                            {u"de", u"DE", u"de-DE-u-co-phonebk"}},
                    TagCase{"en-x-Foo", u"en-x-Foo", u"en-x-foo", {u"en", u"", u"en-x-foo"}},
                    TagCase{"x-private", u"x-private", u"x-private", {u"", u"", u"x-private"}},
                    TagCase{"und", u"und", u"und", {u"und", u"", u""}},
                    TagCase{"iw", u"iw", u"he", {u"he", u"", u""}}),
    testsupport::LabelName());

TEST(LanguageTag, LocaleWithOldStyleVariantJoinsIntoTag)
{
    // Here the variant holds only the last subtag, not the full tag as in the table, and is
    // appended to language and country.
    EXPECT_EQ(LanguageTag::convertToBcp47(Locale{u"ca", u"ES", u"valencia"}, false),
              u"ca-ES-valencia"_ustr);
    EXPECT_EQ(LanguageTag::convertToBcp47(Locale{u"DE", u"ch", u""}, false), u"de-CH"_ustr);
}

TEST(LanguageTag, QltLocaleReadsTagFromVariant)
{
    // With the language qlt the variant alone is the tag; the country RS is not added a second
    // time.
    EXPECT_EQ(LanguageTag::convertToBcp47(Locale{u"qlt", u"RS", u"sr-Latn-RS"}, false),
              u"sr-Latn-RS"_ustr);
}

TEST(LanguageTag, EmptyTagIsSystemLocale)
{
    const testsupport::HostState hostState;
    SvtSysLocaleOptions::setUILanguage(u"fr-FR"_ustr);
    const LanguageTag system{OUString()};
    EXPECT_TRUE(system.isSystemLocale());
    EXPECT_TRUE(system.isValid());
    EXPECT_EQ(system.getBcp47(false), OUString());
    EXPECT_EQ(system.getBcp47(true), u"fr-FR"_ustr);
    EXPECT_EQ(LanguageTag::convertToLocale(OUString(), false), Locale{});
    EXPECT_EQ(LanguageTag::convertToLocale(OUString(), true), (Locale{u"fr", u"FR", u""}));
    EXPECT_EQ(LanguageTag::convertToBcp47(Locale{}, false), OUString());
    EXPECT_EQ(LanguageTag::convertToBcp47(Locale{}, true), u"fr-FR"_ustr);
    EXPECT_EQ(system.getLanguage(), u"fr"_ustr);
    SvtSysLocaleOptions::setUILanguage(OUString());
    // The tag was built while the language was fr-FR and now answers en-US, so an empty tag is
    // resolved at each call, not when it is constructed.
    EXPECT_EQ(system.getBcp47(true), u"en-US"_ustr);
}

TEST(LanguageTag, MalformedTagIsKeptAsGivenAndInvalid)
{
    // The explicit length keeps the embedded NUL; without it the text would end at "de", which is
    // a valid tag.
    const std::u16string nul(u"de\0CH", 5);
    for (const OUString& input :
         {u"de_CH"_ustr, u"de-"_ustr, u"-de"_ustr, u"de--CH"_ustr, u"garbage!!"_ustr, u"a"_ustr,
          u"toolonglanguage"_ustr, u"x-"_ustr, u"de-CH "_ustr, u"dé"_ustr, OUString(nul),
          OUString(std::u16string(10000, u'a'))})
    {
        const LanguageTag tag(input);
        EXPECT_FALSE(tag.isValid()) << input;
        EXPECT_EQ(tag.getBcp47(true), input);
        // The whole malformed text goes into Language, with country and variant empty, so
        // converting that Locale back gives exactly the input.
        EXPECT_EQ(tag.getLocale(true), (Locale{input, u"", u""})) << input;
        EXPECT_EQ(LanguageTag::convertToBcp47(tag.getLocale(false), false), input) << input;
    }
}

TEST(LanguageTag, MalformedLocaleGivesJoinedText)
{
    // Only a wholly empty Locale means the system language. A country without a language is
    // malformed and keeps the separator in front.
    const LanguageTag tag(Locale{u"", u"CH", u""});
    EXPECT_FALSE(tag.isValid());
    EXPECT_EQ(tag.getBcp47(false), u"-CH"_ustr);
}

TEST(LanguageTag, EqualityComparesCanonicalTags)
{
    EXPECT_EQ(LanguageTag(u"EN-us"_ustr), LanguageTag(Locale{u"en", u"US", u""}));
    EXPECT_FALSE(LanguageTag(u"en"_ustr) == LanguageTag(u"en-US"_ustr));
}
} // namespace
