// Translate: the compiled "svt" catalogs found beside the library, language fallback and misses.
#include <casename.hpp>
#include <hoststate.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <i18n/translate.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// Looks up texts by context and English source in the catalogs that Translate::Create loads for a
// module and a language. The table checks the four texts for each language tag, including tags
// that must fall back to a shorter tag or to English. The single tests cover missing ids and
// modules, the system language, the catalog directory with its environment override, and null
// parts of an id. A failed lookup gives the English source text, not an error.
constexpr TranslateId VELTO =
    NC_("STR_DESCRIPTION_VELTO", "Velto Satzwacht Remote Grammar Checker");
constexpr TranslateId SPELLING = NC_("STR_DESCRIPTION_SPELLING_ERROR", "Spelling error");
constexpr TranslateId GRAMMAR = NC_("STR_DESCRIPTION_GRAMMAR_ERROR_LONG", "Grammar error");
constexpr TranslateId STYLE = NC_("STR_DESCRIPTION_STYLE_ERROR", "Bad style");

// The expected texts are UTF-8 and are converted to OUString for the comparison, while the tag is
// UTF-16 as LanguageTag takes it.
struct TranslationCase
{
    const char* label;
    const char16_t* tag;
    const char* velto;
    const char* spelling;
    const char* grammar;
    const char* style;
};

void PrintTo(const TranslationCase& c, std::ostream* out)
{
    *out << c.label;
}

class TranslateTable : public testing::TestWithParam<TranslationCase>
{
};

TEST_P(TranslateTable, LooksUpAllComponentTexts)
{
    const TranslationCase& c = GetParam();
    // The returned locale carries the language, so the four lookups below need no tag of their
    // own.
    const std::locale resources = Translate::Create("svt", LanguageTag(OUString(c.tag)));
    EXPECT_EQ(Translate::get(VELTO, resources), OUString::fromUtf8(c.velto));
    EXPECT_EQ(Translate::get(SPELLING, resources), OUString::fromUtf8(c.spelling));
    EXPECT_EQ(Translate::get(GRAMMAR, resources), OUString::fromUtf8(c.grammar));
    EXPECT_EQ(Translate::get(STYLE, resources), OUString::fromUtf8(c.style));
}

// Named so that the de-CH row can reuse the texts: it must find exactly what de finds.
constexpr TranslationCase GERMAN{"de",
                                 u"de",
                                 "Velto Satzwacht – Grammatikprüfung über Server",
                                 "Rechtschreibfehler",
                                 "Grammatikfehler",
                                 "Schlechter Stil"};
constexpr TranslationCase ENGLISH{
    "en",       u"en", "Velto Satzwacht Remote Grammar Checker", "Spelling error", "Grammar error",
    "Bad style"};

// The regional tags de-CH and fr-FR end at the catalogs of de and fr. The tag tlh is well formed
// and garbage!! is not, yet both must give the English source texts.
INSTANTIATE_TEST_SUITE_P(
    Languages, TranslateTable,
    testing::Values(GERMAN,
                    TranslationCase{"de-CH", u"de-CH", GERMAN.velto, GERMAN.spelling,
                                    GERMAN.grammar, GERMAN.style},
                    TranslationCase{"fr-FR", u"fr-FR",
                                    "Velto Satzwacht – correcteur grammatical distant",
                                    "Faute d’orthographe", "Faute de grammaire", "Style maladroit"},
                    ENGLISH,
                    TranslationCase{"en-US", u"en-US", ENGLISH.velto, ENGLISH.spelling,
                                    ENGLISH.grammar, ENGLISH.style},
                    TranslationCase{"tlh", u"tlh", ENGLISH.velto, ENGLISH.spelling, ENGLISH.grammar,
                                    ENGLISH.style},
                    TranslationCase{"garbage!!", u"garbage!!", ENGLISH.velto, ENGLISH.spelling,
                                    ENGLISH.grammar, ENGLISH.style}),
    testsupport::LabelName());

TEST(Translate, MissingIdGivesEnglishSource)
{
    // German does have a catalog, so the English results below come from the missing key and not
    // from a missing language.
    const std::locale german = Translate::Create("svt", LanguageTag(u"de"_ustr));
    EXPECT_EQ(Translate::get(NC_("STR_NOT_THERE", "Not translated"), german),
              u"Not translated"_ustr);
    // The context is part of the key: a known text under another context stays English.
    EXPECT_EQ(Translate::get(NC_("STR_OTHER", "Spelling error"), german), u"Spelling error"_ustr);
}

TEST(Translate, UnknownModuleGivesEnglish)
{
    EXPECT_EQ(Translate::get(SPELLING, Translate::Create("nosuchmodule", LanguageTag(u"de"_ustr))),
              u"Spelling error"_ustr);
    // A module name with a path in it must find no catalog either, even though its last part is a
    // real module.
    EXPECT_EQ(Translate::get(SPELLING, Translate::Create("../svt", LanguageTag(u"de"_ustr))),
              u"Spelling error"_ustr);
}

TEST(Translate, SystemTagUsesUILanguage)
{
    const testsupport::HostState hostState;
    SvtSysLocaleOptions::setUILanguage(u"fr"_ustr);
    // The empty tag means the system language, so the French text appears without French being
    // named in the call.
    EXPECT_EQ(Translate::get(STYLE, Translate::Create("svt", LanguageTag(OUString()))),
              u"Style maladroit"_ustr);
}

TEST(Translate, LeavesGlobalLocaleAlone)
{
    // Create must hand its locale back without installing it as the global one, which would change
    // number formatting and other streams in the whole host process.
    const std::string before = std::locale().name();
    Translate::get(SPELLING, Translate::Create("svt", LanguageTag(u"de"_ustr)));
    EXPECT_EQ(std::locale().name(), before);
}

TEST(Translate, CatalogsLieBesideTheLibrary)
{
    const std::filesystem::path directory = Translate::catalogDirectory();
    EXPECT_EQ(directory.filename(), "locale");
    // The layout is that of gettext: a directory for the language, then LC_MESSAGES, then the
    // module name with the suffix .mo.
    EXPECT_TRUE(std::filesystem::exists(directory / "de" / "LC_MESSAGES" / "svt.mo")) << directory;
    EXPECT_TRUE(std::filesystem::exists(directory / "fr" / "LC_MESSAGES" / "svt.mo")) << directory;
}

TEST(Translate, EnvironmentOverridesCatalogDirectory)
{
    // An existing but empty directory: the override itself is accepted and only the catalogs are
    // missing, so lookups give English.
    const std::filesystem::path empty =
        std::filesystem::path(testing::TempDir()) / "velto-no-catalogs";
    std::filesystem::create_directories(empty);
    // This is the one check that ends the test, and it comes before the variable is in use. The
    // later checks let the test go on after a failure, so the variable is still removed and other
    // tests do not inherit it.
    ASSERT_EQ(setenv("VELTO_LOCALE_DIR", empty.c_str(), 1), 0);
    EXPECT_EQ(Translate::catalogDirectory(), empty.string());
    EXPECT_EQ(Translate::get(SPELLING, Translate::Create("svt", LanguageTag(u"de"_ustr))),
              u"Spelling error"_ustr);
    unsetenv("VELTO_LOCALE_DIR");
    // The same request now succeeds, so the miss under the empty directory must not be remembered
    // for the default one.
    EXPECT_EQ(Translate::get(SPELLING, Translate::Create("svt", LanguageTag(u"de"_ustr))),
              u"Rechtschreibfehler"_ustr);
    std::filesystem::remove_all(empty);
}

TEST(Translate, NullIdGivesEmptyText)
{
    // Without a source text there is nothing to fall back to, so the result is empty. Without a
    // context the source text itself still comes back.
    EXPECT_EQ(Translate::get(TranslateId{"STR_X", nullptr}, std::locale::classic()), OUString());
    EXPECT_EQ(Translate::get(TranslateId{nullptr, "Bad style"}, std::locale::classic()),
              u"Bad style"_ustr);
}
} // namespace
