// Fuzzes the settings-file loader: a bad file throws config::SettingsError and changes nothing;
// anything else leaving loadJson is a fault. Every input starts from the defaults.
#include "fuzzcheck.hpp"

#include <config/configuration.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Paths relative to VELTO_NODE. Only settings listed here are compared after a failed load, so a
// new setting needs an entry to be covered.
constexpr std::u16string_view KEYS[] = {
    u"IsEnabled",           u"BaseURL",         u"ApiKey",
    u"SSLCertVerify",       u"SSLCAFile",       u"SpellcheckingLevel",
    u"OrthographyStandard", u"MessageLevel",    u"Style/Foreign",
    u"Style/Old",           u"Style/Regional",  u"Style/Colloquial",
    u"Style/Fillers",       u"Style/Offensive", u"Style/GenderInclusive",
    u"Style/Complexity",    u"PropertySets",    u"Dictionaries",
};

// Reads the values in a fixed order, so two snapshots can be compared element by element with ==.
std::vector<xoa::uno::Any> snapshot(const config::ConfigurationStore& store)
{
    std::vector<xoa::uno::Any> values;
    for (const auto key : KEYS)
        values.push_back(store.getValue((OUString(config::VELTO_NODE) + u"/" + key).view()));
    values.push_back(store.getValue(
        (OUString(config::SERVICE_MANAGER_NODE) + u"/GrammarCheckers/xoa.lingu.Velto/Locales")
            .view()));
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& store = config::ConfigurationStore::instance();
    // The store is shared by the whole process; resetting it before the snapshot keeps an earlier
    // input's settings out of this run, so a failing input can be replayed alone.
    store.resetToDefaults();
    const auto before = snapshot(store);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        store.loadJson(text, "fuzz.json");
    }
    catch (const config::SettingsError& error)
    {
        FUZZ_CHECK(error.file() == "fuzz.json");
        // Holds the loader to all or nothing: values read before the error was found must not
        // remain in the store.
        FUZZ_CHECK(snapshot(store) == before);
    }
    catch (const std::exception& error)
    {
        // FUZZ_CHECK(false) would print only its condition, so the exception's own text is written
        // first.
        std::fprintf(stderr, "loadJson threw other than SettingsError: %s\n", error.what());
        FUZZ_CHECK(false);
    }
    store.resetToDefaults();
    return 0;
}
