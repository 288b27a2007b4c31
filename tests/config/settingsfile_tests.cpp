// Settings files: a valid file applied as one commit, and every kind of refusal, after which
// nothing of the file has been applied.
#include "configfixture.hpp"

#include <comphelper/processfactory.hpp>
#include <config/lingucfg.hpp>
#include <xoa/beans.hpp>

#include <filesystem>
#include <unistd.h>
#include <fstream>

namespace configtest
{
namespace
{
using xoa::uno::Any;
using xoa::uno::Sequence;

// Checks how the configuration store takes JSON settings, either from a file in a temporary
// directory that belongs to the running test or straight from a string. A test loads the text
// through store() and reads the outcome back through the configuration wrapper and the linguistic
// options, so the path from commit to reader is covered too. Accepted input must reach a change
// listener as a single event. Refused input must raise SettingsError with the file and key it
// concerns and leave the defaults in place. Since the store is shared by the whole process, the
// base fixture has to restore the defaults before a test body runs.
class SettingsFileTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        // The process id and the test name together keep the directories of tests that run in
        // parallel processes apart. The name is available here because SetUp already runs as part
        // of the current test.
        m_dir = std::filesystem::path(testing::TempDir()) /
                ("velto-settings-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_dir);
        ConfigurationTest::TearDown();
    }

    // Returns the full path as a string, the same text the store is given, so a test can compare
    // it with the file an error names.
    std::string write(const std::string& name, const std::string& text) const
    {
        const auto path = m_dir / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anyone loads it. Binary mode keeps the bytes as given, and opening
        // truncates, so a name can be written again with shorter text.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path m_dir;
};

// Takes a key relative to the Velto node, such as "Style/Old", and reads it through the wrapper
// rather than the store. A key without a value gives an Any for which hasValue() is false.
Any read(std::u16string_view key)
{
    return comphelper::detail::ConfigurationWrapper::get().getPropertyValue(veltoKey(key));
}

// Drops the result of GetLocaleListFor, so a list that is not stored and a stored empty list look
// the same to the caller.
Sequence<OUString> veltoLocales()
{
    Sequence<OUString> locales;
    SvtLinguConfig().GetLocaleListFor(u"GrammarCheckers"_ustr, u"xoa.lingu.Velto"_ustr, locales);
    return locales;
}

TEST_F(SettingsFileTest, ValidFileIsAppliedAsOneCommit)
{
    // The fixture starts without a provider, so one has to be registered before theDefaultProvider
    // is asked for it on the next line.
    config::registerDefaultProvider();
    const auto access =
        xoa::configuration::theDefaultProvider::get(comphelper::getProcessComponentContext())
            ->createInstanceWithArguments(
                u"com.vix.orel.configuration.ConfigurationAccess"_ustr,
                {Any(xoa::beans::NamedValue{u"nodepath"_ustr,
                                            Any(u"/org.calyxa.Office.Linguistic"_ustr)})});
    // The listener has to be attached before loadFile, or the commit would pass unseen. Its node
    // path lies above both the Velto keys and the locale list, so one listener sees the changes to
    // both.
    xoa::uno::Reference<RecordingListener> listener(new RecordingListener);
    xoa::uno::Reference<xu::XChangesNotifier>(access, xoa::uno::UNO_QUERY)
        ->addChangesListener(listener);

    const auto file = write("settings.json",
                            R"({"Velto": {"IsEnabled": true, "BaseURL": "https://example.test/api",
        "SSLCertVerify": true, "SpellcheckingLevel": 1, "MessageLevel": -2, "OrthographyStandard": "de-1996",
        "Style/Fillers": true, "PropertySets": ["a"], "Dictionaries": []},
        "GrammarCheckers": {"xoa.lingu.Velto": ["en-US", "de-DE"]}})");
    store().loadFile(file);

    EXPECT_EQ(read(u"IsEnabled"), Any(true));
    EXPECT_EQ(read(u"BaseURL"), Any(u"https://example.test/api"_ustr));
    EXPECT_EQ(read(u"SSLCertVerify"), Any(true));
    EXPECT_EQ(read(u"SpellcheckingLevel"), Any(std::int32_t(1)));
    EXPECT_EQ(read(u"MessageLevel"), Any(std::int32_t(-2)));
    EXPECT_EQ(read(u"OrthographyStandard"), Any(u"de-1996"_ustr));
    EXPECT_EQ(read(u"Style/Fillers"), Any(true));
    EXPECT_EQ(read(u"Style/Old"), Any(false)) << "keys the file leaves out keep their values";
    EXPECT_EQ(read(u"PropertySets"), Any(Sequence<OUString>{u"a"_ustr}));
    EXPECT_FALSE(read(u"ApiKey").hasValue());
    EXPECT_EQ(veltoLocales().toVector(), (std::vector<OUString>{u"en-US"_ustr, u"de-DE"_ustr}));
    // A fatal check, because events()[0] below needs an element. The expected 8 changes are the
    // nine Velto members less the two that equal their defaults, plus one for the locale list: 9 -
    // 2 + 1 = 8.
    ASSERT_EQ(listener->eventCount(), 1u);
    // "SSLCertVerify" and "Dictionaries" are written as stored: no change.
    EXPECT_EQ(listener->events()[0].Changes.getLength(), 8);
}

TEST_F(SettingsFileTest, NullClearsAnOptionalString)
{
    // The default of ApiKey is already void, so a value must be stored first. Otherwise a loader
    // that ignored null would pass as well.
    store().setValue(veltoKey(u"ApiKey"), Any(u"secret"_ustr));
    store().loadJson(R"({"Velto": {"ApiKey": null}})", "inline.json");
    EXPECT_FALSE(read(u"ApiKey").hasValue());
}

TEST_F(SettingsFileTest, EmptyObjectChangesNothing)
{
    store().loadJson("{}", "empty.json");
    EXPECT_EQ(read(u"IsEnabled"), Any(false));
}

// The rows share one store without a reset between them. Each row's final checks therefore also
// rely on the earlier rows having left nothing behind.
TEST_F(SettingsFileTest, BadFilesAreRefusedWholeNamingFileAndKey)
{
    struct Row
    {
        const char* label;
        std::string text;
        std::string key;      // the key the error names; empty where the file is not JSON at all
        std::string fragment; // part of the message
    };
    // Every row starts with valid members, so a partial application would show.
    const std::string head =
        R"({"GrammarCheckers": {"xoa.lingu.Velto": ["en-US"]}, "Velto": {"IsEnabled": true, )";
    // The head stops inside the open Velto object, so a row that uses it adds a member and closes
    // both objects with "}}". The duplicate row works because the head already holds IsEnabled.
    // The integer rows lie one step outside int32: 2147483648 and -2147483649. In the UTF-8 row,
    // C3 announces a second byte that 28 cannot be.
    const std::vector<Row> rows{
        {"unknown key", head + R"("Colour": true}})", "Velto/Colour", "not a key"},
        {"unknown style key", head + R"("Style/Sarcasm": true}})", "Velto/Style/Sarcasm",
         "not a key"},
        {"nested instead of a key", head + R"("Style": {"Fillers": true}}})", "Velto/Style",
         "not a key"},
        {"string for a boolean", head + R"("SSLCertVerify": "true"}})", "Velto/SSLCertVerify",
         "expected a boolean"},
        {"number for a boolean", head + R"("Style/Old": 1}})", "Velto/Style/Old",
         "expected a boolean"},
        {"null for a boolean", head + R"("Style/Regional": null}})", "Velto/Style/Regional",
         "found null"},
        {"int32 too large", head + R"("SpellcheckingLevel": 2147483648}})",
         "Velto/SpellcheckingLevel", "expected an integer"},
        {"int32 too small", head + R"("MessageLevel": -2147483649}})", "Velto/MessageLevel",
         "expected an integer"},
        {"fraction for an integer", head + R"("MessageLevel": 1.5}})", "Velto/MessageLevel",
         "found a number"},
        {"exponent for an integer", head + R"("MessageLevel": 1e2}})", "Velto/MessageLevel",
         "found a number"},
        {"string for an integer", head + R"("MessageLevel": "1"}})", "Velto/MessageLevel",
         "found a string"},
        {"number for a string", head + R"("BaseURL": 8080}})", "Velto/BaseURL",
         "expected a string or null"},
        {"null for a present string", head + R"("OrthographyStandard": null}})",
         "Velto/OrthographyStandard", "expected a string"},
        {"string for a list", head + R"("PropertySets": "a"}})", "Velto/PropertySets",
         "expected an array of strings"},
        {"number in a list", head + R"("Dictionaries": ["a", 2]}})", "Velto/Dictionaries",
         "found an integer"},
        {"duplicate key", head + R"("IsEnabled": false}})", "Velto/IsEnabled", "appears twice"},
        {"node not an object", R"({"Velto": true})", "Velto", "expected an object"},
        {"locales not an object", R"({"Velto": {"IsEnabled": true}, "GrammarCheckers": []})",
         "GrammarCheckers", "expected an object"},
        {"locale not a string",
         R"({"Velto": {"IsEnabled": true}, "GrammarCheckers": {"xoa.lingu.Velto": [1]}})",
         "GrammarCheckers/xoa.lingu.Velto", "expected an array of strings"},
        {"empty locale",
         R"({"Velto": {"IsEnabled": true}, "GrammarCheckers": {"xoa.lingu.Velto": [""]}})",
         "GrammarCheckers/xoa.lingu.Velto", "item 1 is not a BCP 47 language tag"},
        {"empty implementation name",
         R"({"Velto": {"IsEnabled": true}, "GrammarCheckers": {"": ["en-US"]}})",
         "GrammarCheckers/", "not an implementation name"},
        {"implementation name with slash",
         R"({"Velto": {"IsEnabled": true}, "GrammarCheckers": {"a/b": ["en-US"]}})",
         "GrammarCheckers/a/b", "not an implementation name"},
        {"unknown top-level member", head + R"("MessageLevel": 1}, "Colours": {}})", "Colours",
         "unknown member"},
        {"top level not an object", R"(["Velto"])", "", "expected an object at the top"},
        {"not JSON: truncated", head, "", "not JSON"},
        {"not JSON: trailing comma", head + R"("MessageLevel": 1,}})", "", "not JSON"},
        {"not JSON: text", "IsEnabled = true", "", "not JSON"},
        {"not JSON: empty", "", "", "not JSON"},
        {"not JSON: invalid UTF-8", head + "\"OrthographyStandard\": \"\xC3\x28\"}}", "",
         "not JSON"},
        {"not JSON: two documents", R"({} {})", "", "not JSON"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        const auto file = write("bad.json", row.text);
        try
        {
            store().loadFile(file);
            // A non-fatal failure, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        }
        catch (const config::SettingsError& e)
        {
            const std::string text = e.what();
            EXPECT_EQ(e.file(), file);
            EXPECT_EQ(e.key(), row.key);
            EXPECT_NE(text.find(file), std::string::npos) << text;
            // The key is empty for text that is not JSON and also for a top level that is not an
            // object. There is no quoted key to look for then.
            if (!row.key.empty())
            {
                // The quotes make the match exact: "Velto" in quotes is not found in a message
                // that names "Velto/Colour".
                EXPECT_NE(text.find("\"" + row.key + "\""), std::string::npos) << text;
            }
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
        EXPECT_EQ(read(u"IsEnabled"), Any(false));
        EXPECT_FALSE(veltoLocales().hasElements());
    }
}

TEST_F(SettingsFileTest, MissingFileNamesTheFile)
{
    // The directory exists but this name is never written, so the file itself is what is missing.
    const std::string file = (m_dir / "absent.json").string();
    try
    {
        store().loadFile(file);
        FAIL() << "accepted";
    }
    catch (const config::SettingsError& e)
    {
        EXPECT_EQ(e.file(), file);
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
    }
}

// A parser that called itself once per bracket would run out of stack at a million levels and end
// the process instead of throwing.
TEST_F(SettingsFileTest, DeepNestingIsRefusedWithoutRecursion)
{
    const std::string deep = R"({"Velto": {"PropertySets": )" + std::string(1'000'000, '[') +
                             std::string(1'000'000, ']') + "}}";
    // The brackets balance here, so the text is well-formed and puts nested arrays where strings
    // belong. The text on the next line never closes its brackets.
    EXPECT_THROW(store().loadJson(deep, "deep.json"), config::SettingsError);
    EXPECT_THROW(store().loadJson(std::string(1'000'000, '['), "deep.json"), config::SettingsError);
}
} // namespace
} // namespace configtest
