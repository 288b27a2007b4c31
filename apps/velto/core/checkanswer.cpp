// The check-response test: strict UTF-8, then RapidJSON's SAX reader, which keeps no tree, so a
// large answer costs no memory beyond itself.
#include "core/checkanswer.hpp"

#include <linguistic/http.hpp>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>

namespace velto::cli
{
namespace
{
constexpr std::string_view POSITIONS_MEMBER = "check-positions";

bool isUtf8(const std::string& text)
{
    rapidjson::MemoryStream in(text.data(), text.size());
    unsigned codepoint = 0;
    while (in.Tell() < text.size())
        if (!rapidjson::UTF8<>::Decode(in, &codepoint))
            return false;
    return true;
}

// Follows the nesting and notes whether the top object has a "check-positions" array.
class PositionsFinder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PositionsFinder>
{
public:
    bool Default()
    {
        m_atPositions = false;
        return m_depth > 0; // a scalar at the top is no object
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return unescapedWell(text, length) && Default();
    }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        m_atPositions = m_depth == 1 && std::string_view(name, length) == POSITIONS_MEMBER;
        return unescapedWell(name, length);
    }
    bool StartObject() { return enter(false); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(true); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    bool tooDeep() const { return m_tooDeep; }
    bool loneSurrogate() const { return m_loneSurrogate; }
    bool topIsObject() const { return m_topIsObject; }
    bool hasPositions() const { return m_hasPositions; }

private:
    // A \u escape of a lone surrogate comes out as its three-byte form (ED A0..BF ..), which the
    // host's JSON reader refuses.
    bool unescapedWell(const char* text, std::size_t length)
    {
        const std::string_view value(text, length);
        for (auto at = value.find('\xED'); at != std::string_view::npos;
             at = value.find('\xED', at + 1))
            if (at + 1 < value.size() && static_cast<unsigned char>(value[at + 1]) >= 0xA0)
            {
                m_loneSurrogate = true;
                return false;
            }
        return true;
    }

    bool enter(bool array)
    {
        if (m_depth == 0)
            m_topIsObject = !array;
        if (m_atPositions && array)
            m_hasPositions = true;
        m_atPositions = false;
        if (++m_depth > linguistic::http::MAX_JSON_DEPTH)
        {
            m_tooDeep = true;
            return false;
        }
        return m_topIsObject;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
    bool m_atPositions = false;
    bool m_topIsObject = false;
    bool m_hasPositions = false;
    bool m_tooDeep = false;
    bool m_loneSurrogate = false;
};

// The rare answer with a number beyond RapidJSON's range, read as the component reads it.
OString treeProblem(const std::string& body)
{
    const auto tree = linguistic::http::parseJson(body);
    if (!tree)
        return "it is not JSON";
    const auto positions = tree->get_child_optional(std::string(POSITIONS_MEMBER));
    if (!positions || !positions->data().empty())
        return "it has no \"check-positions\" list";
    for (const auto& [name, element] : *positions)
        if (!name.empty())
            return "it has no \"check-positions\" list";
    return {};
}
} // namespace

OString checkAnswerProblem(const std::string& body)
{
    // The request asks for no content coding, so a coded body is an answer for someone else.
    if (body.starts_with("\x1F\x8B"))
        return "it is gzip-compressed, which was not asked for";
    if (std::memchr(body.data(), '\0', body.size()))
        return "it holds a NUL byte";
    if (!isUtf8(body))
        return "it is not UTF-8";
    // A byte order mark is no part of the JSON text (the host's reader skips it too).
    const std::size_t start = body.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    PositionsFinder finder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream in(body.data() + start, body.size() - start);
    // Numbers as text: the host's reader keeps them as text too.
    const bool parsed =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
            in, finder);
    if (finder.tooDeep())
        return "it nests too deep";
    if (finder.loneSurrogate())
        return "it is not JSON (an escaped lone surrogate)";
    if (!parsed && reader.GetParseErrorCode() == rapidjson::kParseErrorNumberTooBig)
        return treeProblem(body);
    if (!finder.topIsObject() &&
        (parsed || reader.GetParseErrorCode() == rapidjson::kParseErrorTermination))
        return "it is not a JSON object";
    if (!parsed)
        return "it is not JSON";
    if (!finder.hasPositions())
        return "it has no \"check-positions\" list";
    return {};
}
} // namespace velto::cli
