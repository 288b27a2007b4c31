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

namespace
{
bool isAscii(std::string_view text) noexcept
{
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

bool needsEscape(unsigned char c) noexcept
{
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
}

// Appends the text, which must be valid UTF-8, as a JSON string; runs that need no escape are
// copied whole.
void appendEscaped(std::string& out, std::string_view utf8)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (!needsEscape(c))
            continue;
        out.append(utf8.substr(run, i - run));
        run = i + 1;
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    out.append(utf8.substr(run));
    out.push_back('"');
}
} // namespace

// utf16ToUtf8 always yields valid UTF-8 (unpaired surrogates become U+FFFD).
void JsonWriter::writeString(std::u16string_view utf16)
{
    appendEscaped(m_text, strings::utf16ToUtf8(utf16));
}

void JsonWriter::writeString(std::string_view utf8)
{
    // Any byte string is accepted; malformed UTF-8 is replaced so that the output stays valid.
    // ASCII (every member name, most values) is valid as it stands and skips the round trip.
    if (isAscii(utf8))
        appendEscaped(m_text, utf8);
    else
        appendEscaped(m_text, strings::utf16ToUtf8(strings::utf8ToUtf16(utf8)));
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

OString JsonWriter::finishAndGetAsOString()
{
    return OString(finish());
}
} // namespace tools
