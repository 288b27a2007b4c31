// User-interface language and the embedded-kit switch: defaults, setting and refusal of bad tags.
#include <hoststate.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <logging/log.hpp>

#include <gtest/gtest.h>

namespace
{
// Exercises the process-wide language settings: the user-interface language behind
// SvtSysLocaleOptions and the separate language and active flag of OrvaKit. Each test creates a
// HostState first and then expects the defaults or sets its own values, reading them back through
// the getters.
TEST(SvtSysLocaleOptions, UILanguageDefaultsToEnUsAndIsSettable)
{
    const testsupport::HostState hostState;
    EXPECT_EQ(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false), u"en-US"_ustr);
    // The tag is stored in canonical form, so de-ch is read back as de-CH.
    const bool swiss = SvtSysLocaleOptions::setUILanguage(u"de-ch"_ustr);
    EXPECT_TRUE(swiss);
    EXPECT_EQ(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false), u"de-CH"_ustr);
    // An empty tag is not refused as malformed: it returns the setting to en-US.
    const bool empty = SvtSysLocaleOptions::setUILanguage(OUString());
    EXPECT_TRUE(empty);
    EXPECT_EQ(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false), u"en-US"_ustr);
}

TEST(SvtSysLocaleOptions, MalformedUILanguageIsRefusedWithWarning)
{
    const testsupport::HostState hostState;
    // The capture starts before the valid call too, so the single line expected below also shows
    // that setting fr logs nothing.
    logging::LogCapture log("i18n");
    SvtSysLocaleOptions::setUILanguage(u"fr"_ustr);
    const bool posixStyle = SvtSysLocaleOptions::setUILanguage(u"de_DE.UTF-8"_ustr);
    EXPECT_FALSE(posixStyle);
    // A refused tag leaves the earlier language in place; it does not fall back to en-US.
    EXPECT_EQ(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false), u"fr"_ustr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("de_DE.UTF-8"), std::string::npos);
}

TEST(OrvaKit, InactiveByDefaultAndSettable)
{
    const testsupport::HostState hostState;
    EXPECT_FALSE(comphelper::OrvaKit::isActive());
    EXPECT_EQ(comphelper::OrvaKit::getLanguageTag().getBcp47(false), u"en-US"_ustr);
    comphelper::OrvaKit::setActive(true);
    comphelper::OrvaKit::setLanguageTag(LanguageTag(u"fr"_ustr));
    EXPECT_TRUE(comphelper::OrvaKit::isActive());
    EXPECT_EQ(comphelper::OrvaKit::getLanguageTag().getBcp47(false), u"fr"_ustr);
    // The kit language is its own: the user-interface language does not follow it.
    EXPECT_EQ(SvtSysLocaleOptions().GetRealUILanguageTag().getBcp47(false), u"en-US"_ustr);
}
} // namespace
