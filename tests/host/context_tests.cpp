// The process component context: named singletons registered, read and left out.
#include <comphelper/processfactory.hpp>
#include <comphelper/propertyvalue.hpp>
#include <hoststate.hpp>

#include <gtest/gtest.h>

namespace
{
namespace xu = xoa::uno;

// A view rather than an OUString, hence the conversion at each use.
constexpr std::u16string_view PROVIDER =
    u"/singletons/com.vix.orel.configuration.theDefaultProvider";

// Answers true for whatever name it is asked, and implements the interface without being a
// ComponentContext, which is what the replacement test relies on.
class ForeignContext final : public cppu::WeakImplHelper<xu::XComponentContext>
{
public:
    xu::Any getValueByName(const OUString&) override { return xu::Any(true); }
};

class ProcessContext : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own HostState, with the
    // provider absent at the start.
    testsupport::HostState hostState{testsupport::HostState::Provider::ABSENT};
};

TEST_F(ProcessContext, RegisteredValueIsReadUntilRemoved)
{
    const auto context = comphelper::getProcessComponentContext();
    ASSERT_TRUE(context.is());
    EXPECT_TRUE(context == comphelper::getProcessComponentContext());
    EXPECT_FALSE(context->getValueByName(OUString(PROVIDER)).hasValue());

    // Written through the concrete object but read through the interface reference fetched
    // earlier: both must lead to the same context, with no need to fetch it again.
    comphelper::getProcessContextImpl()->setValue(OUString(PROVIDER), xu::Any(u"provider"_ustr));
    EXPECT_EQ(context->getValueByName(OUString(PROVIDER)).get<OUString>(), u"provider"_ustr);
    comphelper::getProcessContextImpl()->removeValue(OUString(PROVIDER));
    EXPECT_FALSE(context->getValueByName(OUString(PROVIDER)).hasValue());
}

TEST_F(ProcessContext, ReplacedContextIsServedAndRestoredEmpty)
{
    // Registered before the swap so that the last check can tell a new, empty context from the old
    // one put back.
    comphelper::getProcessContextImpl()->setValue(u"name"_ustr, xu::Any(std::int32_t(1)));
    const xu::Reference<xu::XComponentContext> foreign(new ForeignContext);
    comphelper::setProcessComponentContext(foreign);
    EXPECT_TRUE(comphelper::getProcessComponentContext() == foreign);
    // Not a ComponentContext: there is no concrete object to register values on.
    EXPECT_FALSE(comphelper::getProcessContextImpl().is());

    // A null reference ends the replacement, and a concrete ComponentContext is served again.
    comphelper::setProcessComponentContext({});
    ASSERT_TRUE(comphelper::getProcessContextImpl().is());
    EXPECT_FALSE(comphelper::getProcessComponentContext()->getValueByName(u"name"_ustr).hasValue());
}

TEST(PropertyValue, MakePropertyValueIsDirectWithHandleZero)
{
    const auto property = comphelper::makePropertyValue(u"IsEnabled"_ustr, true);
    EXPECT_EQ(property.Name, u"IsEnabled"_ustr);
    EXPECT_EQ(property.Value.get<bool>(), true);
    EXPECT_EQ(property.Handle, 0);
    EXPECT_EQ(property.State, xoa::beans::PropertyState::DIRECT_VALUE);
    // A value that is already an Any is taken as it is, not wrapped in a second one.
    EXPECT_EQ(comphelper::makePropertyValue(u"v"_ustr, xu::Any(std::int16_t(3))).Value,
              xu::Any(std::int16_t(3)));
}
} // namespace
