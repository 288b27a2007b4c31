// Any: typed extraction across kinds as one table, and interface references queried on the way out.
#include "probeobjects.hpp"

#include <comphelper/processfactory.hpp>
#include <comphelper/propertyvalue.hpp>
#include <xoa/container.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace velto::test;
using xu::Any;
using xu::Reference;
using xu::Sequence;
using xu::TypeClass;
using Names = Sequence<OUString>;

// What each target type gives for one stored value; nullopt: the extraction fails.
struct AnyRow
{
    // Goes into the trace of each assertion, so a failure names its row.
    const char* label;
    Any value;
    // Also decides what hasValue must give: false for VOID, true for the other kinds.
    TypeClass typeClass;
    // Compared with the value's own type name and also searched for in the message of a failed
    // get.
    std::string typeName;
    // The rows fill the fields from here on by position: {} stands for a failed extraction, and
    // fields left off the end become nullopt too. The "hyper" row has four {} before -5000000000,
    // which puts that number in i64 and leaves the rest empty. A field inserted in the middle
    // would shift the expectations of the rows.
    std::optional<std::int16_t> i16;
    std::optional<std::uint16_t> u16;
    // For the unsigned long 4000000000 the expected value is 4000000000 - 4294967296 = -294967296.
    std::optional<std::int32_t> i32;
    // The stored kind decides, not the number: the int 7 would fit here, yet its row expects no
    // value because a signed long does not go into an unsigned target.
    std::optional<std::uint32_t> u32;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    // Integer kinds of up to 32 bits are expected to widen to double; the two 64-bit rows leave
    // this empty.
    std::optional<double> real;
    std::optional<bool> boolean;
    std::optional<OUString> text;
    std::optional<Names> names;
    std::optional<xl::Locale> locale;
};

std::vector<AnyRow> anyRows()
{
    // These two serve both as the stored value and as the expected result of their rows, so the
    // two sides cannot drift apart.
    const Names names{u"de-DE"_ustr, u"fr"_ustr};
    const xl::Locale locale{u"de"_ustr, u"CH"_ustr, {}};
    return {
        {"void", Any(), TypeClass::VOID, "void"},
        {"byte", Any(std::int8_t(-5)), TypeClass::BYTE, "byte", -5, {}, -5, {}, -5, {}, -5.0},
        {"unsigned byte", Any(std::uint8_t(200)), TypeClass::UNSIGNED_BYTE, "unsigned byte", 200,
         200, 200, 200, 200, 200, 200.0},
        {"short",
         Any(std::int16_t(-300)),
         TypeClass::SHORT,
         "short",
         -300,
         {},
         -300,
         {},
         -300,
         {},
         -300.0},
        {"unsigned short",
         Any(std::uint16_t(60000)),
         TypeClass::UNSIGNED_SHORT,
         "unsigned short",
         {},
         60000,
         60000,
         60000,
         60000,
         60000,
         60000.0},
        {"long",
         Any(std::int32_t(-70000)),
         TypeClass::LONG,
         "long",
         {},
         {},
         -70000,
         {},
         -70000,
         {},
         -70000.0},
        // A 32-bit target takes every integer kind of at most 32 bits; this one reinterpreted.
        {"unsigned long",
         Any(std::uint32_t(4000000000u)),
         TypeClass::UNSIGNED_LONG,
         "unsigned long",
         {},
         {},
         static_cast<std::int32_t>(-294967296),
         4000000000u,
         4000000000,
         4000000000u,
         4000000000.0},
        {"plain int literal", Any(7), TypeClass::LONG, "long", {}, {}, 7, {}, 7, {}, 7.0},
        {"hyper",
         Any(std::int64_t(-5000000000)),
         TypeClass::HYPER,
         "hyper",
         {},
         {},
         {},
         {},
         -5000000000},
        {"unsigned hyper",
         Any(std::uint64_t(10000000000000000000u)),
         TypeClass::UNSIGNED_HYPER,
         "unsigned hyper",
         {},
         {},
         {},
         {},
         {},
         10000000000000000000u},
        {"double", Any(2.5), TypeClass::DOUBLE, "double", {}, {}, {}, {}, {}, {}, 2.5},
        {"boolean", Any(true), TypeClass::BOOLEAN, "boolean", {}, {}, {}, {}, {}, {}, {}, true},
        {"string",
         Any(u"Gr\u00FC\u00DFe"_ustr),
         TypeClass::STRING,
         "string",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         u"Gr\u00FC\u00DFe"_ustr},
        {"string literal",
         Any(u"x"),
         TypeClass::STRING,
         "string",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         u"x"_ustr},
        {"empty string",
         Any(OUString()),
         TypeClass::STRING,
         "string",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         OUString()},
        {"string list",
         Any(names),
         TypeClass::SEQUENCE,
         "[]string",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         names},
        {"record",
         Any(locale),
         TypeClass::STRUCT,
         "com.vix.orel.lang.Locale",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         locale},
        {"other record", Any(comphelper::makePropertyValue(u"n"_ustr, true)), TypeClass::STRUCT,
         "com.vix.orel.beans.PropertyValue"},
        {"integer list", Any(Sequence<std::int32_t>{1}), TypeClass::SEQUENCE, "[]long"},
        {"list of records without ==", Any(Sequence<xoa::util::ElementChange>(1)),
         TypeClass::SEQUENCE, "[]com.vix.orel.util.ElementChange"},
    };
}

// Checks tryGet, extract (target untouched on failure) and get (throws naming both types).
template <class T>
void expectExtraction(const AnyRow& row, const std::optional<T>& expected, const T& sentinel)
{
    // The same name is looked for below in the message of a failed get.
    const std::string target = xu::TypeName<T>::get();
    SCOPED_TRACE("into " + target);
    EXPECT_EQ(row.value.tryGet<T>(), expected);
    // The sentinel must differ from what a row expects for this type, or a wrongly untouched
    // target would pass for a successful extraction.
    T out = sentinel;
    EXPECT_EQ(row.value.extract(out), expected.has_value());
    // Covers both outcomes. The short -300 read as an unsigned short expects nullopt, so extract
    // returns false and out must still be 1111; read as a long it expects -300, which must have
    // replaced the 1111.
    EXPECT_EQ(out, expected.value_or(sentinel));
    if (expected)
        EXPECT_EQ(row.value.get<T>(), *expected);
    else
    {
        // Only RuntimeException is caught; another exception type leaves the helper and fails the
        // test.
        try
        {
            (void)row.value.get<T>();
            ADD_FAILURE() << "get did not throw";
        }
        catch (const xu::RuntimeException& e)
        {
            const std::string message = e.what();
            // Both ends of the failed conversion must be named, for the void row read as a short
            // "void" here and "short" in the next check.
            EXPECT_NE(message.find(row.typeName), std::string::npos) << message;
            EXPECT_NE(message.find(target), std::string::npos) << message;
            EXPECT_EQ(e.Message.toStdString(), message);
        }
    }
}

TEST(Any, ExtractionAcrossKindsFollowsTheTable)
{
    for (const AnyRow& row : anyRows())
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.value.getValueTypeClass(), row.typeClass);
        EXPECT_EQ(row.value.getValueTypeName(), row.typeName);
        EXPECT_EQ(row.value.hasValue(), row.typeClass != TypeClass::VOID);
        // The type argument is spelled out because the literal 1111 is an int, which would
        // conflict with the type deduced from the optional.
        expectExtraction<std::int16_t>(row, row.i16, 1111);
        expectExtraction<std::uint16_t>(row, row.u16, 1111);
        expectExtraction<std::int32_t>(row, row.i32, 1111);
        expectExtraction<std::uint32_t>(row, row.u32, 1111);
        expectExtraction<std::int64_t>(row, row.i64, 1111);
        expectExtraction<std::uint64_t>(row, row.u64, 1111);
        expectExtraction<double>(row, row.real, 0.125);
        // False works as the sentinel only because the one boolean row holds true; a row holding
        // false could not show whether the target was written.
        expectExtraction<bool>(row, row.boolean, false);
        expectExtraction<OUString>(row, row.text, u"sentinel"_ustr);
        expectExtraction<Names>(row, row.names, Names{u"sentinel"_ustr});
        expectExtraction<xl::Locale>(row, row.locale, xl::Locale{u"xx"_ustr, {}, {}});
    }
}

TEST(Any, InterfaceReferenceIsQueriedForTheTarget)
{
    const Reference<xl2::XProofreader> checker(new ProbeChecker);
    const Any any(checker);
    EXPECT_EQ(any.getValueTypeClass(), TypeClass::INTERFACE);

    // The Any was filled from an XProofreader reference, so this succeeds only if the object
    // itself is asked for the other interface.
    Reference<xl::XServiceInfo> info;
    ASSERT_TRUE(any.extract(info));
    ASSERT_TRUE(info.is());
    EXPECT_EQ(info->getImplementationName(), u"velto.test.ProbeChecker"_ustr);
    // The two references have different interface types, and equality still has to recognise one
    // object behind them.
    EXPECT_TRUE(info == checker);
    EXPECT_TRUE(any.get<Reference<xl2::XSupportedLocales>>() == checker);
    EXPECT_TRUE(any.get<Reference<xu::XInterface>>() == checker);

    // An interface the object lacks: no extraction, and the target keeps its value.
    Reference<xoa::container::XNameAccess> names;
    // The target is null before the call, so this checks the refusal alone; that a target keeps
    // its value is shown with kept below.
    EXPECT_FALSE(any.extract(names));
    EXPECT_FALSE(any.tryGet<Reference<xoa::container::XNameAccess>>().has_value());
    // A second object, one without XServiceInfo, so that a target already holding the checker can
    // be offered a value it must refuse.
    const Any context(Reference<xu::XComponentContext>(new comphelper::ComponentContext));
    Reference<xl::XServiceInfo> kept = info;
    EXPECT_FALSE(context.extract(kept));
    EXPECT_TRUE(kept == checker);
    try
    {
        (void)any.get<Reference<xoa::container::XNameAccess>>();
        ADD_FAILURE() << "get did not throw";
    }
    catch (const xu::RuntimeException& e)
    {
        EXPECT_NE(std::string(e.what()).find("com.vix.orel.container.XNameAccess"),
                  std::string::npos)
            << e.what();
    }

    // Kinds do not cross: no integer from a reference, no reference from an integer.
    EXPECT_FALSE(any.tryGet<std::int32_t>().has_value());
    // The target still holds the checker from the first extraction, and the next line checks that
    // the refused integer did not clear it.
    EXPECT_FALSE(Any(std::int32_t(1)).extract(info));
    EXPECT_TRUE(info == checker);
}

TEST(Any, NullReferenceExtractsAsNull)
{
    // Braces are needed: with parentheses this line would declare a function.
    const Any any{Reference<xl2::XProofreader>()};
    EXPECT_EQ(any.getValueTypeClass(), TypeClass::INTERFACE);
    // Starts non-null, so the null seen afterwards must have been written by extract. A stored
    // null counts as a success for an interface target, unlike an object that lacks the interface.
    Reference<xl::XServiceInfo> info(new ProbeChecker);
    EXPECT_TRUE(any.extract(info));
    EXPECT_FALSE(info.is());
}

TEST(Any, EqualityComparesKindAndValue)
{
    EXPECT_EQ(Any(std::int32_t(3)), Any(std::int32_t(3)));
    // Equality is stricter than extraction: a short 3 can be read as a long, but the two values
    // are not equal.
    EXPECT_NE(Any(std::int32_t(3)), Any(std::int16_t(3)));
    EXPECT_NE(Any(std::int32_t(3)), Any());
    EXPECT_EQ(Any(), Any());
    // The literal is stored as the same string kind, so it equals the OUString.
    EXPECT_EQ(Any(u"a"_ustr), Any(u"a"));
    const Reference<xl2::XProofreader> checker(new ProbeChecker);
    // One object held through two interface types compares equal, so the declared interface is not
    // part of the comparison.
    EXPECT_EQ(Any(checker), Any(Reference<xl::XServiceInfo>(checker, xu::UNO_QUERY)));
}
} // namespace
