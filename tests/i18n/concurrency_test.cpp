// Language facilities used from several threads at once: UI language, kit switch and the
// translation cache must stay consistent (and race-free under ThreadSanitizer).
#include <hoststate.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <i18n/translate.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// One writer thread switches the user-interface language, the kit language and the kit's active
// flag in a loop while reader threads query them, look up a translation and convert a locale. Each
// value read must be one that could have been set, never a mixture. Readers count mismatches in
// their own slots, and the totals are compared once every thread is joined.
constexpr TranslateId SPELLING = NC_("STR_DESCRIPTION_SPELLING_ERROR", "Spelling error");

TEST(LanguageConcurrency, ReadersSeeWholeValuesWhileWritersSwitch)
{
    constexpr int ROUNDS = 200;
    constexpr int READERS = 3;
    const testsupport::HostState hostState;
    std::vector<std::thread> threads;
    threads.emplace_back(
        []
        {
            for (int i = 0; i < ROUNDS; ++i)
            {
                SvtSysLocaleOptions::setUILanguage(i % 2 ? u"de-CH"_ustr : u"fr"_ustr);
                comphelper::OrvaKit::setLanguageTag(LanguageTag(i % 2 ? u"fr"_ustr : u"de"_ustr));
                comphelper::OrvaKit::setActive(i % 2 == 0);
            }
        });
    // One slot per reader, sized before the readers start, so each thread writes its own element
    // without a lock and the vector never reallocates under them.
    std::vector<int> failures(READERS, 0);
    for (int t = 0; t < READERS; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    const OUString ui =
                        SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false);
                    const OUString kit = comphelper::OrvaKit::getLanguageTag().getBcp47(false);
                    // The empty tag follows the user-interface language of the moment, which may
                    // have changed since ui was read, so the text is checked against all three
                    // languages, not against ui.
                    const OUString text =
                        Translate::get(SPELLING, Translate::Create("svt", LanguageTag(OUString())));
                    const bool ok = (ui == u"en-US" || ui == u"de-CH" || ui == u"fr") &&
                                    (kit == u"en-US" || kit == u"fr" || kit == u"de") &&
                                    (text == u"Spelling error" || text == u"Rechtschreibfehler" ||
                                     text == u"Faute d’orthographe");
                    const OUString tag = LanguageTag::convertToBcp47(
                        {i % 2 ? u"sr"_ustr : u"DE"_ustr, u"rs"_ustr, u""_ustr});
                    failures[t] += ok && (tag == u"sr-RS" || tag == u"de-RS") ? 0 : 1;
                    (void)comphelper::OrvaKit::isActive();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(READERS, 0));
}
} // namespace
