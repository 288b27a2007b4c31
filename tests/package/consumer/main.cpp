// A host program that uses the installed host library: strings, language tags, the JSON writer
// and the configuration. Prints one JSON line that the package test compares.
#include <config/configuration.hpp>
#include <i18n/languagetag.hpp>
#include <tools/jsonwriter.hpp>

#include <iostream>

int main()
{
    const LanguageTag tag(u"EN-us"_ustr);
    config::ConfigurationStore::instance().setValue(std::u16string(config::VELTO_NODE) +
                                                        u"/BaseURL",
                                                    xoa::uno::Any(u"http://127.0.0.1:1"_ustr));
    tools::JsonWriter writer;
    writer.put("tag", tag.getBcp47().view());
    writer.put("url", comphelper::config::getOptionalString(std::u16string(config::VELTO_NODE) +
                                                            u"/BaseURL")
                          .view());
    std::cout << writer.finish() << '\n';
    return 0;
}
