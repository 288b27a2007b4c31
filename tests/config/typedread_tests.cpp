// Typed configuration reads: schema defaults, every stored kind against every read kind,
// fuzzing mode, locale lists and commits the store refuses.
#include "configfixture.hpp"

#include <comphelper/fuzzing.hpp>
#include <config/lingucfg.hpp>
#include <xoa/beans.hpp>

#include <optional>

namespace configtest
{
namespace
{
using comphelper::config::getBool;
using comphelper::config::getInt32;
using comphelper::config::getOptionalString;
using comphelper::config::getString;
using comphelper::config::getStringList;
using xoa::uno::Any;
using xoa::uno::Sequence;

// Checks what the configuration store holds and what its readers make of it. Tests write through
// store(), by setValue, commit or setLocaleList, and read back in three ways: raw through the
// wrapper, typed through the get functions, or as locale lists through SvtLinguConfig. A raw read
// returns the stored kind unchanged, while a typed read either yields its own type or throws. The
// store and the fuzzing switch outlive a single call, so the order of writes, switches and reads
// inside a test matters.
Any readRaw(std::u16string_view path)
{
    return comphelper::detail::ConfigurationWrapper::get().getPropertyValue(path);
}

// Void and empty are different defaults: BaseURL and ApiKey hold no value, while
// OrthographyStandard holds an empty string. This decides whether getString returns or throws for
// them.
TEST_F(ConfigurationTest, SchemaDefaultsAreInPlaceWithTheirKinds)
{
    const Any emptyList(Sequence<OUString>{});
    const std::vector<std::pair<std::u16string_view, Any>> expected{
        {u"IsEnabled", Any(false)},
        {u"BaseURL", Any()},
        {u"ApiKey", Any()},
        {u"SSLCertVerify", Any(true)},
        {u"SpellcheckingLevel", Any(std::int32_t(0))},
        {u"OrthographyStandard", Any(u""_ustr)},
        {u"MessageLevel", Any(std::int32_t(0))},
        {u"Style/Foreign", Any(false)},
        {u"Style/Old", Any(false)},
        {u"Style/Regional", Any(false)},
        {u"Style/Colloquial", Any(false)},
        {u"Style/Fillers", Any(false)},
        {u"Style/Offensive", Any(false)},
        {u"Style/GenderInclusive", Any(false)},
        {u"Style/Complexity", Any(false)},
        {u"PropertySets", emptyList},
        {u"Dictionaries", emptyList},
    };
    for (const auto& [key, value] : expected)
    {
        const Any stored = readRaw(veltoKey(key));
        EXPECT_EQ(stored, value) << OUString(key) << " holds " << stored.getValueTypeName();
        // The kind is compared by name as well, so a default of the wrong kind is reported as
        // such, for example a void where an empty string belongs.
        EXPECT_EQ(stored.getValueTypeName(), value.getValueTypeName()) << OUString(key);
    }
}

TEST_F(ConfigurationTest, ResetPutsDefaultsBackAndForgetsOtherValues)
{
    // The commit mixes a value of the right kind, a value for a void key, a string under an
    // integer key and a path outside the schema. The store accepts the wrong kind here; it is the
    // typed read that objects to it later.
    store().commit({{veltoKey(u"IsEnabled"), Any(true)},
                    {veltoKey(u"BaseURL"), Any(u"https://x.test"_ustr)},
                    {veltoKey(u"SpellcheckingLevel"), Any(u"wrong kind"_ustr)},
                    {u"/org.test/Other"_ustr, Any(std::int64_t(5))}});
    store().resetToDefaults();
    EXPECT_EQ(readRaw(veltoKey(u"IsEnabled")), Any(false));
    EXPECT_FALSE(readRaw(veltoKey(u"BaseURL")).hasValue());
    EXPECT_EQ(readRaw(veltoKey(u"SpellcheckingLevel")), Any(std::int32_t(0)));
    EXPECT_FALSE(readRaw(u"/org.test/Other").hasValue());
}

TEST_F(ConfigurationTest, AbsentPathReadsAsEmptyAny)
{
    // Reading is more lenient than writing: a malformed path reads as absent, whereas a commit to
    // a path without a leading slash is refused.
    EXPECT_FALSE(readRaw(u"/org.test/Nothing/Here").hasValue());
    EXPECT_FALSE(readRaw(u"not even a path").hasValue());
}

// One stored kind and what each typed read makes of it; nullopt means the read must throw.
struct KindRow
{
    const char* label;
    Any stored;
    std::optional<bool> asBool;
    std::optional<std::int32_t> asInt32;
    std::optional<OUString> asString;
    std::optional<OUString> asOptionalString;
    std::optional<Sequence<OUString>> asList;
};

// In the rows, {} stands for nullopt, a read that must throw, and not for an empty value. Void is
// accepted by the optional string read alone, which turns it into an empty string.
std::vector<KindRow> kindTable()
{
    const Sequence<OUString> list{u"a"_ustr, u"b"_ustr};
    // Integers of up to 32 bits are readable as int32, so the unsigned short 60000 stays 60000.
    // The unsigned long 4294967295 keeps its bits and comes out as -1. The 64-bit kinds are
    // refused even for a value as small as 5, because the kind decides and not the number.
    return {
        {"void", Any(), {}, {}, {}, u""_ustr, {}},
        {"boolean", Any(true), true, {}, {}, {}, {}},
        {"byte", Any(std::int8_t(-5)), {}, -5, {}, {}, {}},
        {"unsigned byte", Any(std::uint8_t(200)), {}, 200, {}, {}, {}},
        {"short", Any(std::int16_t(-300)), {}, -300, {}, {}, {}},
        {"unsigned short", Any(std::uint16_t(60000)), {}, 60000, {}, {}, {}},
        {"long", Any(std::int32_t(-7)), {}, -7, {}, {}, {}},
        {"unsigned long", Any(std::uint32_t(4294967295u)), {}, -1, {}, {}, {}},
        {"hyper", Any(std::int64_t(5)), {}, {}, {}, {}, {}},
        {"unsigned hyper", Any(std::uint64_t(5)), {}, {}, {}, {}, {}},
        {"double", Any(1.5), {}, {}, {}, {}, {}},
        {"string", Any(u"text"_ustr), {}, {}, u"text"_ustr, u"text"_ustr, {}},
        {"empty string", Any(u""_ustr), {}, {}, u""_ustr, u""_ustr, {}},
        {"[]string", Any(list), {}, {}, {}, {}, list},
    };
}

// Runs one read; checks the value or that the failure text names the path and both kinds.
template <class T, class Read>
void expectRead(const KindRow& row, const std::optional<T>& expected, Read read,
                const char* readName, const char* expectedKind)
{
    // The caller must have stored row.stored at this same path beforehand; this function only
    // reads.
    const OUString path = veltoKey(u"MessageLevel");
    SCOPED_TRACE(std::string(row.label) + " read as " + readName);
    if (expected)
    {
        // An exception is not caught on this road, so a read that throws where a value is expected
        // fails the test.
        EXPECT_EQ(read(path), *expected);
        return;
    }
    try
    {
        (void)read(path);
        ADD_FAILURE() << "no exception";
    }
    catch (const xoa::uno::RuntimeException& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
        // The comma marks the end of the kind name, so a longer name that begins the same way does
        // not match.
        EXPECT_NE(text.find("kind " + row.stored.getValueTypeName() + ","), std::string::npos)
            << text;
        EXPECT_NE(text.find(expectedKind), std::string::npos) << text;
    }
}

TEST_F(ConfigurationTest, TypedReadsTakeOnlyTheirKinds)
{
    const OUString path = veltoKey(u"MessageLevel");
    for (const auto& row : kindTable())
    {
        // Each row overwrites the value of the previous one, usually with another kind, so a
        // stored value does not bind its key to a kind.
        store().setValue(path, row.stored);
        EXPECT_EQ(readRaw(path), row.stored) << row.label << ": a stored value keeps its kind";
        expectRead(row, row.asBool, getBool, "boolean", "expected boolean");
        expectRead(row, row.asInt32, getInt32, "int32", "expected long");
        expectRead(row, row.asString, getString, "string", "expected string");
        expectRead(row, row.asOptionalString, getOptionalString, "optional string",
                   "expected string or void");
        expectRead(row, row.asList, getStringList, "string list", "expected []string");
    }
}

TEST_F(ConfigurationTest, FuzzingModeReadsNothing)
{
    // Wrong kinds everywhere: a read would throw, so any throw shows that something was read.
    const OUString path = veltoKey(u"IsEnabled");
    store().setValue(path, Any(std::int64_t(1)));
    store().setValue(veltoKey(u"PropertySets"), Any(true));
    // Writes still go through while the switch is on; only the typed reads change and return
    // false, 0 or empty.
    comphelper::setFuzzing(true);
    EXPECT_FALSE(getBool(path));
    EXPECT_EQ(getInt32(path), 0);
    EXPECT_EQ(getString(path), u"");
    EXPECT_EQ(getOptionalString(path), u"");
    EXPECT_FALSE(getStringList(veltoKey(u"PropertySets")).hasElements());

    // The kind is right now, so the false on the next line cannot come from a mismatch. The true
    // after the switch is off again shows that the value had been stored all along.
    store().setValue(path, Any(true));
    EXPECT_FALSE(getBool(path)) << "a stored true is not read either";
    comphelper::setFuzzing(false);
    EXPECT_TRUE(getBool(path));
}

TEST_F(ConfigurationTest, LocaleListKeepsStoredOrder)
{
    // The order is deliberately not alphabetical: sorting would put de-AT before de-DE and fail
    // the comparison.
    store().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto",
                          {u"de-DE"_ustr, u"de-AT"_ustr, u"en-US"_ustr});
    Sequence<OUString> locales;
    EXPECT_TRUE(SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers"_ustr, u"xoa.lingu.Velto"_ustr,
                                                  locales));
    EXPECT_EQ(locales.toVector(),
              (std::vector<OUString>{u"de-DE"_ustr, u"de-AT"_ustr, u"en-US"_ustr}));
    EXPECT_EQ(readRaw(u"/org.calyxa.Office.Linguistic/ServiceManager/GrammarCheckers/"
                      u"xoa.lingu.Velto/Locales"),
              Any(locales));
}

TEST_F(ConfigurationTest, LocaleListOfUnknownServiceIsEmpty)
{
    store().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto", {u"fr-FR"_ustr});
    // The list starts out filled, so the check below shows that a failed lookup also empties the
    // output argument.
    Sequence<OUString> locales{u"stale"_ustr};
    EXPECT_FALSE(SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers"_ustr, u"xoa.lingu.Other"_ustr,
                                                   locales));
    EXPECT_FALSE(locales.hasElements());
    EXPECT_FALSE(
        SvtLinguConfig().GetLocaleListFor(u"SpellCheckers"_ustr, u"xoa.lingu.Velto"_ustr, locales));
    // Simply joined with slashes, these two names would lead through the node of the stored
    // implementation. They must not be taken for it.
    EXPECT_FALSE(SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers/xoa.lingu.Velto"_ustr,
                                                   u"."_ustr, locales));

    store().resetToDefaults();
    EXPECT_FALSE(SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers"_ustr, u"xoa.lingu.Velto"_ustr,
                                                   locales));
}

// The return value says whether a list is stored, not whether it has entries. Callers that need
// this difference cannot rely on the list alone.
TEST_F(ConfigurationTest, EmptyStoredLocaleListCountsAsStored)
{
    store().setLocaleList(u"GrammarCheckers", u"xoa.lingu.Velto", {});
    Sequence<OUString> locales;
    EXPECT_TRUE(SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers"_ustr, u"xoa.lingu.Velto"_ustr,
                                                  locales));
    EXPECT_FALSE(locales.hasElements());
}

TEST_F(ConfigurationTest, RefusedCommitChangesNothing)
{
    struct Row
    {
        const char* label;
        std::vector<config::Change> changes;
    };
    // The first six rows have an unusable path or kind, and the next two clash with the stored
    // tree. In the last row each change would be fine by itself, but /org.test/a cannot be both a
    // value and the parent of /org.test/a/b.
    const std::vector<Row> rows{
        {"relative path", {{u"org.test/x"_ustr, Any(true)}}},
        {"empty segment", {{u"/org.test//x"_ustr, Any(true)}}},
        {"trailing slash", {{u"/org.test/x/"_ustr, Any(true)}}},
        {"the root", {{u"/"_ustr, Any(true)}}},
        {"record kind", {{u"/org.test/x"_ustr, Any(xoa::beans::NamedValue{u"n"_ustr, Any(true)})}}},
        {"sequence of another kind", {{u"/org.test/x"_ustr, Any(Sequence<std::int64_t>(2))}}},
        {"value at a node", {{OUString(config::VELTO_NODE), Any(true)}}},
        {"value below a value", {{veltoKey(u"IsEnabled/Deeper"), Any(true)}}},
        {"node and value in one commit",
         {{u"/org.test/a"_ustr, Any(true)}, {u"/org.test/a/b"_ustr, Any(true)}}},
    };
    for (const auto& row : rows)
    {
        // A valid change goes in front. A commit that applied changes one after another would have
        // set IsEnabled to true before it met the bad one.
        std::vector<config::Change> changes{{veltoKey(u"IsEnabled"), Any(true)}};
        changes.insert(changes.end(), row.changes.begin(), row.changes.end());
        EXPECT_THROW(store().commit(changes), xoa::uno::IllegalArgumentException) << row.label;
        EXPECT_EQ(readRaw(veltoKey(u"IsEnabled")), Any(false)) << row.label;
        // Matters for the last row, where the first change is acceptable on its own and could have
        // been left behind.
        EXPECT_FALSE(readRaw(u"/org.test/a").hasValue()) << row.label;
    }
}

TEST_F(ConfigurationTest, LastChangeOfAPathInACommitWins)
{
    store().commit({{veltoKey(u"MessageLevel"), Any(std::int32_t(1))},
                    {veltoKey(u"MessageLevel"), Any(std::int32_t(2))}});
    EXPECT_EQ(getInt32(veltoKey(u"MessageLevel")), 2);
}

// Voiding the key stores an empty Any. It then reads like the void row of kindTable: an empty
// string from the optional read, an exception from getString.
TEST_F(ConfigurationTest, VoidingASchemaKeyKeepsItAsElement)
{
    store().setValue(veltoKey(u"BaseURL"), Any(u"https://x.test"_ustr));
    store().setValue(veltoKey(u"BaseURL"), Any());
    EXPECT_EQ(getOptionalString(veltoKey(u"BaseURL")), u"");
    EXPECT_THROW(getString(veltoKey(u"BaseURL")), xoa::uno::RuntimeException);
}
} // namespace
} // namespace configtest
