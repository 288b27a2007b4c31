// Locales, service properties and service info.
#include "fixture.hpp"

using namespace testsupport;

namespace
{
xoa::lang::Locale locale(std::u16string_view language, std::u16string_view country = {},
                         std::u16string_view variant = {})
{
    return {OUString(language), OUString(country), OUString(variant)};
}

TEST_F(CheckerTest, NoConfiguredTagsGiveNoLocalesAndAreAskedAgain)
{
    const auto first = checker->getLocales();
    const auto second = checker->getLocales();
    const bool supported = checker->hasLocale(EN_US);
    EXPECT_FALSE(first.hasElements());
    EXPECT_FALSE(second.hasElements());
    // An empty list is not kept as a result: both getLocales calls and the one inside hasLocale
    // each ask for the tags again.
    EXPECT_EQ(checker->configuredLocalesCalls, 3);
    EXPECT_FALSE(supported);
}

TEST_F(CheckerTest, LocalesAreConvertedOnceInOrderWithDuplicates)
{
    // The empty tag at the end is not dropped: it becomes a locale whose fields are all empty.
    checker->setLocales({u"de-DE"_ustr, u"en-US"_ustr, u"de-DE"_ustr, OUString()});
    const auto locales = checker->getLocales();
    ASSERT_EQ(locales.getLength(), 4);
    EXPECT_EQ(locales[0], locale(u"de", u"DE"));
    EXPECT_EQ(locales[1], EN_US);
    EXPECT_EQ(locales[2], locale(u"de", u"DE"));
    EXPECT_EQ(locales[3], xoa::lang::Locale());
    checker->getLocales();
    // Unlike an empty list, this one was kept, so the second call did not ask for the tags again.
    EXPECT_EQ(checker->configuredLocalesCalls, 1);

    // A copy handed out earlier stays valid when a configuration change empties the list.
    checker->onConfigurationChanged();
    // The new tags are seen only because the kept list was dropped just before; otherwise
    // getLocales would still answer with the German one.
    checker->setLocales({u"fr-FR"_ustr});
    const auto changed = checker->getLocales();
    EXPECT_EQ(changed[0], locale(u"fr", u"FR"));
    EXPECT_EQ(locales[0], locale(u"de", u"DE"));
}

TEST_F(CheckerTest, HasLocaleComparesExactly)
{
    checker->setLocales({u"en-US"_ustr, u"de"_ustr});
    // All three fields have to match as written. A bare "de" does not cover "de-DE", nor "en-US" a
    // bare "en", and other case or an added variant makes a different locale.
    const std::pair<xoa::lang::Locale, bool> cases[] = {
        {EN_US, true},
        {locale(u"de"), true},
        {locale(u"en"), false},
        {locale(u"EN", u"us"), false},
        {locale(u"de", u"DE"), false},
        {locale(u"en", u"US", u"x"), false},
    };
    for (const auto& [l, expected] : cases)
    {
        const bool supported = checker->hasLocale(l);
        EXPECT_EQ(supported, expected) << l.Language << "-" << l.Country << "-" << l.Variant;
    }
}

TEST_F(CheckerTest, DisabledCheckerKeepsLocalesButSupportsNone)
{
    checker->enabled = false;
    checker->setLocales({u"en-US"_ustr});
    const auto locales = checker->getLocales();
    // Being disabled affects only this answer; the list above is still filled.
    const bool supported = checker->hasLocale(EN_US);
    EXPECT_EQ(locales.getLength(), 1);
    EXPECT_FALSE(supported);

    const auto properties = checker->getPropertyValues();
    ASSERT_EQ(properties.getLength(), 1);
    EXPECT_EQ(properties[0].Name, u"IsReachable");
    EXPECT_EQ(properties[0].Handle, 0);
    EXPECT_EQ(properties[0].Value, xoa::uno::Any(false));
    EXPECT_EQ(properties[0].State, xoa::beans::PropertyState::DIRECT_VALUE);
    // A disabled checker reports itself unreachable without probing, so no request is spent on the
    // answer.
    EXPECT_EQ(checker->probeCalls, 0);
}

TEST_F(CheckerTest, DisabledHasLocaleNeitherComputesLocalesNorSubscribes)
{
    checker->enabled = false;
    checker->setLocales({u"en-US"_ustr});
    const bool supported = checker->hasLocale(EN_US);
    EXPECT_FALSE(supported);
    // The enabled check comes first, so hasLocale answers before the tags are read.
    EXPECT_EQ(checker->configuredLocalesCalls, 0);
    // The commit would reach a subscribed checker, so a count of zero afterwards shows that
    // hasLocale did not subscribe.
    commitChange();
    EXPECT_EQ(checker->configurationChangedCalls, 0);
}

TEST_F(CheckerTest, EnabledCheckerProbesAtEveryQuery)
{
    // Passing false for the property has no effect: the answer below is still true, because it
    // comes from the probe.
    checker->setPropertyValues({comphelper::makePropertyValue(u"IsReachable"_ustr, false)});
    const auto first = checker->getPropertyValues();
    checker->getPropertyValues();
    EXPECT_EQ(first[0].Value, xoa::uno::Any(true));
    // One probe per query: the result is not remembered, so a server that goes away shows at the
    // next call.
    EXPECT_EQ(checker->probeCalls, 2);
}

TEST_F(CheckerTest, SupportsExactlyTheProofreaderService)
{
    const auto names = checker->getSupportedServiceNames();
    ASSERT_EQ(names.getLength(), 1);
    EXPECT_EQ(names[0], u"com.vix.orel.linguistic2.Proofreader");
    EXPECT_TRUE(checker->supportsService(u"com.vix.orel.linguistic2.Proofreader"_ustr));
    // Only the case of one letter differs, which is enough for a refusal: names are compared
    // exactly.
    EXPECT_FALSE(checker->supportsService(u"com.vix.orel.linguistic2.proofreader"_ustr));
    EXPECT_FALSE(checker->supportsService(OUString()));
    EXPECT_FALSE(checker->isSpellChecker());
}
} // namespace
