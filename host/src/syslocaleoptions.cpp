// Process-wide user-interface language and embedded-kit state, each behind its own mutex.
#include <i18n/syslocaleoptions.hpp>
#include <logging/log.hpp>

#include <atomic>
#include <mutex>

namespace
{
constexpr std::u16string_view DEFAULT_UI_LANGUAGE = u"en-US";

// Both accessors copy the whole tag under the lock, so no reference to the guarded tag leaves the
// struct and a reader cannot see a half-written one.
struct GuardedTag
{
    std::mutex mutex;
    LanguageTag tag{OUString(DEFAULT_UI_LANGUAGE)};

    LanguageTag get()
    {
        std::lock_guard guard(mutex);
        return tag;
    }
    void set(const LanguageTag& value)
    {
        std::lock_guard guard(mutex);
        tag = value;
    }
};

// Created on first use and never destroyed: usable from other libraries' static initialisers
// and destructors.
GuardedTag& uiLanguage()
{
    static GuardedTag& instance = *new GuardedTag;
    return instance;
}
GuardedTag& kitLanguage()
{
    static GuardedTag& instance = *new GuardedTag;
    return instance;
}
std::atomic<bool>& kitActive()
{
    static std::atomic<bool> instance{false};
    return instance;
}
} // namespace

namespace i18n
{
LanguageTag SvtSysLocaleOptions::GetRealUILanguageTag() const
{
    return uiLanguage().get();
}

bool SvtSysLocaleOptions::setUILanguage(const OUString& bcp47)
{
    // Empty input selects the default, so setUILanguage with an empty string stores "en-US" and
    // returns true.
    const LanguageTag tag(bcp47.isEmpty() ? OUString(DEFAULT_UI_LANGUAGE) : bcp47);
    // A malformed tag is turned away before the store, leaving the previous language in force.
    if (!tag.isValid())
    {
        logging::warn("i18n", "malformed user-interface language ignored: " + bcp47.toStdString());
        return false;
    }
    uiLanguage().set(tag);
    return true;
}
} // namespace i18n

namespace comphelper::OrvaKit
{
bool isActive()
{
    return kitActive().load(std::memory_order_acquire);
}

LanguageTag getLanguageTag()
{
    return kitLanguage().get();
}

void setActive(bool active)
{
    // The release pairs with the acquire in isActive: a thread that reads true also sees what the
    // caller wrote before switching the kit on, such as its language tag.
    kitActive().store(active, std::memory_order_release);
}

// The tag is stored as given, without the validity check that setUILanguage makes.
void setLanguageTag(const LanguageTag& tag)
{
    kitLanguage().set(tag);
}
} // namespace comphelper::OrvaKit
