// The component loaded as a host loads it: dlopen, the factory, then only the service interfaces.
#include <comphelper/fuzzing.hpp>
#include <config/configuration.hpp>
#include <cppu/weak.hpp>
#include <hoststate.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <loopbackserver.hpp>
#include <xoa/linguistic2.hpp>
#include <xoa/uno/componentcontext.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
namespace xl = xoa::linguistic2;
using Factory = xoa::uno::XInterface* (*)(xoa::uno::XComponentContext*,
                                          const xoa::uno::Sequence<xoa::uno::Any>&);

// Loads the component library at run time and exercises it through the interfaces its objects
// offer. SetUp must find the library and its exported factory before create() can call it; each
// create() then hands a test a fresh object to query for the services it needs. The second test
// also prepares the process-wide configuration and a loopback server, since the checker takes its
// address and locales from the former and sends its request to the latter.
class Component : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries
        // loaded later.
        m_library = dlopen(VELTO_COMPONENT, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_factory =
            reinterpret_cast<Factory>(dlsym(m_library, "lingucomponent_Velto_get_implementation"));
        ASSERT_NE(m_factory, nullptr) << dlerror();
    }
    // The library stays loaded: objects of it may still be referenced by the host layer.

    xoa::uno::Reference<xoa::uno::XInterface> create()
    {
        // The factory returns an object that already carries one reference. SAL_NO_ACQUIRE takes
        // that one over; acquiring again would leave a count that never reaches zero.
        return xoa::uno::Reference<xoa::uno::XInterface>(m_factory(nullptr, {}),
                                                         xoa::uno::SAL_NO_ACQUIRE);
    }

    testsupport::HostState m_hostState;
    void* m_library = nullptr;
    Factory m_factory = nullptr;
};

TEST_F(Component, FactoryGivesANewObjectWithOneReferenceEachCall)
{
    auto first = create();
    auto second = create();
    ASSERT_TRUE(first.is() && second.is());
    EXPECT_FALSE(first == second);
    // This must come before the queries below, because the references they create raise the count
    // above 1.
    auto* weak = static_cast<cppu::OWeakObject*>(first->queryInterface(typeid(cppu::OWeakObject)));
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(weak->refCount(), 1u);

    xoa::uno::Reference<xoa::lang::XServiceInfo> info(first, xoa::uno::UNO_QUERY);
    xoa::uno::Reference<xl::XProofreader> proofreader(first, xoa::uno::UNO_QUERY);
    ASSERT_TRUE(info.is() && proofreader.is());
    // Two references to different interfaces compare equal when they belong to the same object.
    EXPECT_TRUE(info == proofreader);
    EXPECT_EQ(info->getImplementationName(), u"xoa.lingu.Velto");
    EXPECT_TRUE(info->supportsService(u"com.vix.orel.linguistic2.Proofreader"_ustr));
    EXPECT_TRUE(proofreader->isSpellChecker());
    xoa::uno::Reference<xoa::lang::XServiceDisplayName> display(first, xoa::uno::UNO_QUERY);
    EXPECT_EQ(display->getServiceDisplayName({u"en"_ustr, u"US"_ustr, {}}),
              u"Velto Satzwacht Remote Grammar Checker");
    EXPECT_TRUE(xoa::uno::Reference<xl::XSupportedLocales>(first, xoa::uno::UNO_QUERY).is());
    EXPECT_TRUE(
        xoa::uno::Reference<xl::XLinguServiceEventBroadcaster>(first, xoa::uno::UNO_QUERY).is());
    EXPECT_TRUE(xoa::uno::Reference<xoa::beans::XPropertyAccess>(first, xoa::uno::UNO_QUERY).is());
}

TEST_F(Component, ParagraphRoundTripThroughTheServiceInterfaces)
{
    testsupport::LoopbackServer server;
    server.on(
        "POST", "/check",
        {200,
         R"({"check-positions":[{"offset":0,"length":3,"type":"gram","errorcode":"G","proposals":["A"]}]})"});
    auto& store = config::ConfigurationStore::instance();
    store.commit({{OUString(config::VELTO_NODE) + u"/IsEnabled", xoa::uno::Any(true)},
                  {OUString(config::VELTO_NODE) + u"/BaseURL",
                   xoa::uno::Any(OUString::fromUtf8(server.url()))}});
    // Without a stored list for this implementation name, en-US would not be among the supported
    // locales.
    store.setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto", {u"en-US"_ustr});

    xoa::uno::Reference<xl::XProofreader> proofreader(create(), xoa::uno::UNO_QUERY);
    const xoa::lang::Locale locale{u"en"_ustr, u"US"_ustr, {}};
    const bool supported = proofreader->hasLocale(locale);
    EXPECT_TRUE(supported);
    // The range 0 to 8 covers the whole of "the text"; the server's error at offset 0 with length
    // 3 falls on "the".
    const auto result =
        proofreader->doProofreading(u"doc"_ustr, u"the text"_ustr, locale, 0, 8, {});
    ASSERT_EQ(result.aErrors.getLength(), 1);
    EXPECT_EQ(result.aErrors[0].aRuleIdentifier, u"G");
    EXPECT_EQ(result.aErrors[0].aShortComment, u"Grammar error");
    EXPECT_TRUE(result.xProofreader == proofreader);
    // One request in total also shows that hasLocale above did not contact the server.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find(R"("text":"the text")"), std::string::npos);
}
} // namespace
