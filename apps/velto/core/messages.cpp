// Translation of the command line's texts through the host's Translate.
#include "core/messages.hpp"

#include <i18n/syslocaleoptions.hpp>

namespace velto::cli
{
namespace
{
// Looks up message templates by id and fills in their numbered placeholders. The message functions
// go through tr(), which picks the language, and then fillIn(), which places file names, reasons
// and counts, so a translation can put the placeholders in another order.
constexpr std::string_view MODULE = "velto";
constexpr TranslateId STR_CANNOT_READ = NC_("STR_CANNOT_READ", "cannot read %1: %2");
constexpr TranslateId STR_NOT_TEXT =
    NC_("STR_NOT_TEXT", "it is not text (NUL bytes or mostly invalid UTF-8); %1 checks it as text");
constexpr TranslateId STR_INVALID_UTF8 =
    NC_("STR_INVALID_UTF8", "%1: line %2 is not valid UTF-8 (shown as U+FFFD); is the file in "
                            "another encoding?");
} // namespace

std::string translate(TranslateId id, const LanguageTag& tag)
{
    return Translate::get(id, Translate::Create(MODULE, tag)).toStdString();
}

std::string tr(TranslateId id)
{
    return translate(id, SvtSysLocaleOptions().GetRealUILanguageTag());
}

// One pass over the template: inserted arguments are not scanned again, so a file name containing
// %2 stays as it is. A single digit is read, so %12 means the first argument followed by a 2.
std::string fillIn(std::string_view text, const std::vector<std::string>& arguments)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9')
        {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < arguments.size())
            {
                out += arguments[n];
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string trCount(std::size_t count, TranslateId one, TranslateId many)
{
    // Zero takes the plural id.
    return fillIn(tr(count == 1 ? one : many), {std::to_string(count)});
}
std::string notText(const std::string& file)
{
    // The reason is filled in first and then becomes %2 of the outer message.
    return cannotRead(file, fillIn(tr(STR_NOT_TEXT), {"--input-format text"}));
}

std::string invalidUtf8(const std::string& file, std::size_t line)
{
    return fillIn(tr(STR_INVALID_UTF8), {file, std::to_string(line)});
}

std::string cannotRead(const std::string& file, const std::string& reason)
{
    return fillIn(tr(STR_CANNOT_READ), {file, reason});
}
} // namespace velto::cli
