// The check-response test: strict UTF-8, then the host's JSON reader as events, which keeps no
// tree (so a large answer costs no memory beyond itself) and takes exactly the texts the
// component's reader takes.
#include "core/checkanswer.hpp"

#include <linguistic/json.hpp>

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>

#include <cstring>

namespace velto::cli
{
namespace
{
constexpr std::string_view POSITIONS_MEMBER = "check-positions";

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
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
class PositionsFinder : public linguistic::http::JsonEvents
{
public:
    bool key(std::string_view name) override
    {
        m_atPositions = m_depth == 1 && name == POSITIONS_MEMBER;
        return true;
    }
    bool scalar(std::string_view) override
    {
        m_atPositions = false;
        return true;
    }
    bool open(bool array) override
    {
        if (m_depth == 0)
            m_topIsObject = !array;
        if (m_atPositions && array)
            m_hasPositions = true;
        m_atPositions = false;
        ++m_depth;
        return true;
    }
    bool close() override
    {
        --m_depth;
        return true;
    }
    void restart() override { *this = PositionsFinder(); }

    bool topIsObject() const { return m_topIsObject; }
    bool hasPositions() const { return m_hasPositions; }

private:
    std::size_t m_depth = 0;
    bool m_atPositions = false;
    bool m_topIsObject = false;
    bool m_hasPositions = false;
};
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
    PositionsFinder finder;
    if (!linguistic::http::readJson(body, finder))
        return "it is not JSON";
    if (!finder.topIsObject())
        return "it is not a JSON object";
    if (!finder.hasPositions())
        return "it has no \"check-positions\" list";
    return {};
}
} // namespace velto::cli
