// Translate: gettext catalogs read by Boost.Locale, one cached std::locale per catalog folder,
// module and language.
#include <i18n/translate.hpp>
#include <logging/log.hpp>
#include <velto/installlayout.hpp>

#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace
{
// Distinct languages are few; the bound only keeps odd callers from growing the cache forever.
constexpr std::size_t MAX_CACHED_LOCALES = 64;
constexpr std::string_view FALLBACK_LANGUAGE = "en";

// Any address inside this library tells dladdr which file it was loaded from.
const char LIBRARY_ANCHOR = 0;

std::string libraryRelativeDirectory()
{
    Dl_info info{};
    if (dladdr(&LIBRARY_ANCHOR, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
    {
        logging::warn("i18n", "cannot locate the host library; translations are off");
        return {};
    }
    std::error_code error;
    std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error);
    if (error)
        library = info.dli_fname;
    return (library.parent_path() / velto::layout::LIBDIR_TO_LOCALEDIR).lexically_normal().string();
}

bool isModuleName(std::string_view module)
{
    return !module.empty() &&
           std::all_of(module.begin(), module.end(),
                       [](char c)
                       { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

struct LocaleCache
{
    std::mutex mutex;
    std::map<std::string, std::locale, std::less<>> locales;
};

LocaleCache& localeCache()
{
    // Never destroyed, so that a static destructor elsewhere may still translate.
    static LocaleCache& instance = *new LocaleCache;
    return instance;
}

std::locale generate(const std::string& directory, std::string_view module, const std::string& name)
{
    boost::locale::generator generator;
    // Only the message catalogs are wanted; the other facets would cost time and are never used.
    generator.categories(boost::locale::message_facet | boost::locale::information_facet);
    generator.characters(boost::locale::char_facet);
    if (!directory.empty() && isModuleName(module))
    {
        generator.add_messages_path(directory);
        generator.add_messages_domain(std::string(module));
    }
    try
    {
        return generator.generate(name);
    }
    catch (const std::exception& e)
    {
        // A catalog that cannot be read must not take the caller down: English it is.
        logging::warn("i18n", "cannot load catalogs for " + name + ": " + e.what());
        return std::locale::classic();
    }
}
} // namespace

namespace Translate
{
std::string catalogDirectory()
{
    if (const char* overridden = std::getenv("VELTO_LOCALE_DIR");
        overridden != nullptr && *overridden != '\0')
        return overridden;
    static const std::string directory = libraryRelativeDirectory();
    return directory;
}

std::locale Create(std::string_view module, const LanguageTag& tag)
{
    // A valid tag has only ASCII letters and digits in these parts, so they are safe in a path.
    const xoa::lang::Locale locale = tag.getLocale(true);
    std::string name = tag.isValid() && !locale.Language.isEmpty() && locale.Language != u"und"
                           ? locale.Language.toStdString()
                           : std::string(FALLBACK_LANGUAGE);
    if (tag.isValid() && !locale.Country.isEmpty())
        name.append("_").append(locale.Country.toStdString());
    name.append(".UTF-8");

    const std::string directory = catalogDirectory();
    std::string key = directory;
    key.append(1, '\0').append(module).append(1, '\0').append(name);

    LocaleCache& cache = localeCache();
    std::lock_guard guard(cache.mutex);
    if (auto found = cache.locales.find(key); found != cache.locales.end())
        return found->second;
    if (cache.locales.size() >= MAX_CACHED_LOCALES)
        cache.locales.clear();
    std::locale generated = generate(directory, module, name);
    cache.locales.emplace(std::move(key), generated);
    return generated;
}

OUString get(TranslateId id, const std::locale& locale)
{
    if (id.mpId == nullptr)
        return OUString();
    const std::string text = id.mpContext != nullptr
                                 ? boost::locale::translate(id.mpContext, id.mpId).str(locale)
                                 : boost::locale::translate(id.mpId).str(locale);
    return OUString::fromUtf8(text);
}
} // namespace Translate
