// tools::JsonWriter: a small streaming writer of one JSON object.
#include <tools/jsonwriter.hpp>

#include <cassert>

namespace tools
{
JsonWriter::JsonWriter() : m_text("{"), m_open("}") {}

JsonWriter::Scope::~Scope()
{
    if (m_writer)
        m_writer->close(m_close);
}

void JsonWriter::separate()
{
    if (!m_first)
        m_text.push_back(',');
    m_first = false;
}

void JsonWriter::writeName(std::string_view name)
{
    assert(!m_finished);
    separate();
    writeString(name);
    m_text.push_back(':');
}

void JsonWriter::writeString(std::u16string_view utf16) { writeString(rtl::utf16ToUtf8(utf16)); }

void JsonWriter::writeString(std::string_view utf8)
{
    // Any byte string is accepted; malformed UTF-8 is replaced so that the output stays valid.
    static constexpr char HEX[] = "0123456789abcdef";
    const std::u16string checked = rtl::utf8ToUtf16(utf8);
    const std::string text = rtl::utf16ToUtf8(checked);
    m_text.push_back('"');
    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
            case '"': m_text += "\\\""; break;
            case '\\': m_text += "\\\\"; break;
            case '\n': m_text += "\\n"; break;
            case '\r': m_text += "\\r"; break;
            case '\t': m_text += "\\t"; break;
            case '\b': m_text += "\\b"; break;
            case '\f': m_text += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                {
                    m_text += "\\u00";
                    m_text.push_back(HEX[c >> 4]);
                    m_text.push_back(HEX[c & 0xF]);
                }
                else
                    m_text.push_back(ch);
        }
    }
    m_text.push_back('"');
}

void JsonWriter::put(std::string_view name, std::u16string_view value)
{
    writeName(name);
    writeString(value);
}

void JsonWriter::put(std::string_view name, std::string_view utf8Value)
{
    writeName(name);
    writeString(utf8Value);
}

void JsonWriter::put(std::string_view name, bool value)
{
    writeName(name);
    m_text += value ? "true" : "false";
}

void JsonWriter::put(std::string_view name, std::int64_t value)
{
    writeName(name);
    m_text += std::to_string(value);
}

void JsonWriter::putRaw(std::string_view name, std::string_view json)
{
    writeName(name);
    m_text.append(json);
}

JsonWriter::Scope JsonWriter::startObject(std::string_view name)
{
    writeName(name);
    m_text.push_back('{');
    m_open.push_back('}');
    m_first = true;
    return Scope(this, '}');
}

JsonWriter::Scope JsonWriter::startArray(std::string_view name)
{
    writeName(name);
    m_text.push_back('[');
    m_open.push_back(']');
    m_first = true;
    return Scope(this, ']');
}

JsonWriter::Scope JsonWriter::startAnonymousObject()
{
    separate();
    m_text.push_back('{');
    m_open.push_back('}');
    m_first = true;
    return Scope(this, '}');
}

void JsonWriter::putSimpleValue(std::u16string_view value)
{
    separate();
    writeString(value);
}

void JsonWriter::putSimpleValue(std::string_view utf8Value)
{
    separate();
    writeString(utf8Value);
}

void JsonWriter::close(char c)
{
    // A scope that outlives finish() has nothing left to close.
    if (m_finished || m_open.size() <= 1)
        return;
    assert(m_open.back() == c);
    m_text.push_back(m_open.back());
    m_open.pop_back();
    m_first = false;
    (void)c;
}

std::string JsonWriter::finish()
{
    if (!m_finished)
    {
        m_text.append(m_open.rbegin(), m_open.rend());
        m_open.clear();
        m_finished = true;
    }
    return std::move(m_text);
}

OString JsonWriter::finishAndGetAsOString() { return OString(finish()); }
} // namespace tools
