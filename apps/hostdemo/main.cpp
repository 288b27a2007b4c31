// velto-hostdemo: a short tour of the host layer, printed to standard output.
#include <tools/jsonwriter.hpp>
#include <xoa/lang.hpp>

#include <iostream>

int main()
{
    namespace uno = xoa::uno;

    // A string round trip: UTF-8 in, UTF-16 inside, UTF-8 out; a malformed byte becomes U+FFFD.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80";
    const OUString text = OUString::fromUtf8(utf8);
    std::cout << "string: \"" << text << "\" has " << text.getLength()
              << " UTF-16 units, round trip " << (text.toUtf8() == utf8 ? "exact" : "CHANGED")
              << "\n";
    std::cout << "lenient: \"" << OUString::fromUtf8("bad \xC0 byte") << "\"\n";

    // An Any: a 16-bit value read as 32-bit, and a refused extraction.
    const uno::Any any(std::int16_t(42));
    std::cout << "any: holds " << any.getValueTypeName() << ", as long " << any.get<std::int32_t>()
              << "\n";
    try
    {
        (void)any.get<OUString>();
    }
    catch (const uno::RuntimeException& e)
    {
        std::cout << "any: " << e.what() << "\n";
    }

    // A JsonWriter object with escaping, a nested array and a raw member.
    tools::JsonWriter writer;
    writer.put("text", text.view());
    writer.put("quoted", "say \"hi\"\n");
    writer.put("enabled", true);
    {
        auto languages = writer.startArray("languages");
        writer.putSimpleValue(u"de-DE");
        writer.putSimpleValue(u"fr");
    }
    writer.putRaw("level", "3");
    std::cout << "json: " << writer.finishAndGetAsOString() << "\n";
    return 0;
}
