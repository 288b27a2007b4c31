// tools::JsonWriter: writes one JSON object, members in call order, valid UTF-8, the same bytes
// for the same calls. Strings are escaped (quotes, backslashes, control characters).
#pragma once

#include <hostapi/export.hpp>

#include <strings/ustring.hpp>

#include <string>
#include <string_view>

namespace tools
{
class VELTO_HOST_API JsonWriter
{
public:
    JsonWriter();

    // An RAII scope for a nested object or array member; closes it when destroyed.
    class Scope
    {
    public:
        Scope(Scope&& other) noexcept : m_writer(other.m_writer), m_close(other.m_close)
        {
            other.m_writer = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        friend class JsonWriter;
        Scope(JsonWriter* writer, char close) : m_writer(writer), m_close(close) {}
        JsonWriter* m_writer;
        char m_close;
    };

    void put(std::string_view name, std::u16string_view value);
    void put(std::string_view name, std::string_view utf8Value);
    void put(std::string_view name, const char* utf8Value)
    {
        put(name, std::string_view(utf8Value));
    }
    // Without it a u"" literal would take the pointer-to-bool conversion and write true.
    void put(std::string_view name, const char16_t* value)
    {
        put(name, std::u16string_view(value));
    }
    void put(std::string_view name, bool value);
    void put(std::string_view name, std::int64_t value);
    // The value is written as given: it must be valid JSON text.
    void putRaw(std::string_view name, std::string_view json);
    Scope startObject(std::string_view name);
    Scope startArray(std::string_view name);
    Scope startAnonymousObject();                   // an object element of the open array
    void putSimpleValue(std::u16string_view value); // a string element of the open array
    void putSimpleValue(std::string_view utf8Value);

    // Closes every open scope and hands the text over; the writer is then spent.
    OString finishAndGetAsOString();
    std::string finish();

private:
    VELTO_HOST_LOCAL void separate();
    VELTO_HOST_LOCAL void writeName(std::string_view name);
    VELTO_HOST_LOCAL void writeString(std::string_view utf8);
    VELTO_HOST_LOCAL void writeString(std::u16string_view utf16);
    VELTO_HOST_LOCAL void close(char c);

    std::string m_text;
    std::string m_open; // the closing characters of the open scopes, innermost last
    bool m_first = true;
    bool m_finished = false;
};
} // namespace tools
