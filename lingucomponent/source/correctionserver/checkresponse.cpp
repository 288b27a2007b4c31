// readCheckResponse: a JSON reader that makes findings as the answer's parts arrive, keeping the
// look-up rules of the parsed tree (the first member of a name wins, "." separates the names of
// nested messages) without ever holding the tree.
#include "checkresponse.hpp"

#include <remotechecker.hpp>

#include <i18n/translate.hpp>
#include <linguistic/json.hpp>

#include <array>
#include <charconv>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace lingucomponent::correctionserver
{
namespace
{
using xoa::linguistic2::SingleProofreadingError;

constexpr Color COLOR_SPELLING = 0xFF0000;
constexpr Color COLOR_GRAMMAR = 0xD16820;
constexpr Color COLOR_STYLE = 0x0000FF;

constexpr TranslateId STR_DESCRIPTION_SPELLING_ERROR =
    NC_("STR_DESCRIPTION_SPELLING_ERROR", "Spelling error");
constexpr TranslateId STR_DESCRIPTION_GRAMMAR_ERROR_LONG =
    NC_("STR_DESCRIPTION_GRAMMAR_ERROR_LONG", "Grammar error");
constexpr TranslateId STR_DESCRIPTION_STYLE_ERROR = NC_("STR_DESCRIPTION_STYLE_ERROR", "Bad style");

struct Kind
{
    TranslateId comment;
    Color color;
};
// "orth" and "term", "gram", "style", and every other text (or none).
constexpr std::array<Kind, 4> KINDS = {{{STR_DESCRIPTION_SPELLING_ERROR, COLOR_SPELLING},
                                        {STR_DESCRIPTION_GRAMMAR_ERROR_LONG, COLOR_GRAMMAR},
                                        {STR_DESCRIPTION_STYLE_ERROR, COLOR_STYLE},
                                        {STR_DESCRIPTION_SPELLING_ERROR, COLOR_GRAMMAR}}};
constexpr std::uint8_t OTHER_KIND = 3;

std::uint8_t kindOf(std::string_view type)
{
    if (type == "orth" || type == "term")
        return 0;
    if (type == "gram")
        return 1;
    if (type == "style")
        return 2;
    return OTHER_KIND;
}

constexpr std::size_t MAX_SUGGESTIONS = 10;
constexpr std::uint32_t NO_CODE = UINT32_MAX;

// Estimated resident bytes (glibc's block sizes), for the answer's bound. A finding: its record
// in the list and its copy in the cache, and its code and kind.
constexpr std::size_t RECORD_COST = 2 * sizeof(SingleProofreadingError) + 8;
// A string of the host: its handle, one block of control data and string, and the heap block of
// a text too long for the string's own buffer.
constexpr std::size_t stringCost(std::size_t utf8Bytes)
{
    return sizeof(OUString) + 64 + (utf8Bytes > 7 ? 2 * utf8Bytes + 24 : 0);
}
// A suggestion list: its block, and its array of handles.
constexpr std::size_t suggestionsCost(std::size_t count)
{
    return 64 + count * sizeof(OUString);
}
// A rule: its record and table slots, its text (in a growing buffer) and its rule identifier.
constexpr std::size_t codeCost(std::size_t utf8Bytes)
{
    return 48 + 16 + 2 * utf8Bytes + stringCost(utf8Bytes);
}

// A JSON number or a string holding a whole decimal number in the signed 32-bit range, white
// space around it allowed; anything else (fractions, exponents, words) reads as 0.
std::int32_t readInteger(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return 0;
    text = text.substr(first, text.find_last_not_of(SPACE) - first + 1);
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // One sign at most: from_chars would take the '-' of "+-5".
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        (plus && text[0] == '-'))
        return 0;
    return value;
}

enum Member : std::uint8_t
{
    OFFSET,
    LENGTH,
    TYPE,
    ERRORCODE,
    PROPOSALS,
    MEMBER_COUNT,
    NOT_A_MEMBER = MEMBER_COUNT
};

Member memberOf(std::string_view name)
{
    if (name == "offset")
        return OFFSET;
    if (name == "length")
        return LENGTH;
    if (name == "type")
        return TYPE;
    if (name == "errorcode")
        return ERRORCODE;
    if (name == "proposals")
        return PROPOSALS;
    return NOT_A_MEMBER;
}

class Reader final : public linguistic::http::JsonEvents
{
public:
    Reader(std::size_t budget, bool messagesOnly) : m_budget(budget), m_messagesOnly(messagesOnly)
    {
        if (!messagesOnly)
        {
            // Untouched capacity costs no resident memory, and the list never moves while it
            // grows.
            m_findings.reserve(budget / RECORD_COST + 1);
            m_findingCodes.reserve(budget / RECORD_COST + 1);
        }
    }

    bool key(std::string_view name) override
    {
        m_key.assign(name);
        return true;
    }
    bool scalar(std::string_view text) override
    {
        const Level child = childOf(false);
        switch (child.role)
        {
        case Role::Element: // a scalar element has none of the members
            beginElement();
            endElement();
            break;
        case Role::Member:
            takeMember(child.member, text);
            break;
        case Role::Suggestion:
            takeSuggestion(text);
            break;
        case Role::Message:
            if (child.code != NO_CODE && !text.empty())
            {
                // A message that does not fit leaves its findings the translated comment.
                if (m_used + stringCost(text.size()) > m_budget)
                    ++m_droppedMessages;
                else
                {
                    m_used += stringCost(text.size());
                    m_codes[child.code].message = OUString::fromUtf8(text);
                }
            }
            break;
        default:
            break;
        }
        return true;
    }
    bool open(bool array) override
    {
        Level child = childOf(true);
        child.array = array;
        if (child.role == Role::Element)
            beginElement();
        else if (child.role == Role::Member)
            takeMember(child.member, std::string_view()); // a tree node's text is empty
        else if (child.role == Role::Suggestion)
        {
            takeSuggestion(std::string_view());
            child.role = Role::Other;
        }
        m_levels.push_back(child);
        return true;
    }
    bool close() override
    {
        const Level closed = m_levels.back();
        m_levels.pop_back();
        if (closed.role == Role::Element)
            endElement();
        else if (closed.role == Role::Positions)
            m_positionsDone = true;
        return true;
    }
    void restart() override
    {
        m_levels.clear();
        m_key.clear();
        m_path.clear();
        m_prefixes.clear();
        m_enteredPrefixes.clear();
        m_positionsSeen = m_messagesSeen = m_messagesDeferred = false;
        if (m_messagesOnly)
        {
            for (Code& code : m_codes)
            {
                code.message = OUString();
                code.entered = false;
            }
            m_used = m_usedByFindings;
            m_droppedMessages = 0;
            return;
        }
        m_pending = Pending();
        m_findings.clear();
        m_findingCodes.clear();
        m_codeBytes.clear();
        m_slots.clear();
        m_codes.clear();
        m_used = 0;
        m_dropped = 0;
        m_positionsDone = false;
    }

    // Whether the first "messages" came before "check-positions" and must be read again.
    bool messagesDeferred() const { return m_messagesDeferred && !m_codes.empty(); }

    // Moves what a first reading found into a reader of the messages alone.
    void takeFindingsOf(Reader& first)
    {
        m_findings = std::move(first.m_findings);
        m_findingCodes = std::move(first.m_findingCodes);
        m_codeBytes = std::move(first.m_codeBytes);
        m_slots = std::move(first.m_slots);
        m_codes = std::move(first.m_codes);
        m_used = m_usedByFindings = first.m_used;
        m_dropped = first.m_dropped;
        m_positionsDone = true;
    }

    CheckResponse finish(const std::function<std::locale()>& resources)
    {
        std::optional<std::locale> locale;
        std::array<std::optional<OUString>, KINDS.size()> comments;
        std::array<xoa::uno::Sequence<xoa::beans::PropertyValue>, KINDS.size()> colors;
        for (std::size_t kind = 0; kind < KINDS.size(); ++kind)
        {
            SingleProofreadingError colored;
            remote::setLineColor(colored, KINDS[kind].color);
            colors[kind] = colored.aProperties;
        }
        for (std::size_t i = 0; i < m_findings.size(); ++i)
        {
            SingleProofreadingError& error = m_findings[i];
            const auto [code, kind] = m_findingCodes[i];
            if (code != NO_CODE)
                error.aRuleIdentifier = m_codes[code].rule;
            if (code != NO_CODE && !m_codes[m_codes[code].path].message.isEmpty())
                error.aShortComment = m_codes[m_codes[code].path].message;
            else
            {
                if (!comments[kind])
                {
                    if (!locale)
                        locale = resources();
                    comments[kind] = Translate::get(KINDS[kind].comment, *locale);
                }
                error.aShortComment = *comments[kind];
            }
            error.aFullComment = error.aShortComment;
            error.aProperties = colors[kind];
        }
        // The list was reserved for the whole budget; the findings go into the result, so they
        // should not carry that capacity with them (a short answer's would be some 128 KiB). The
        // copy fits in the budget's share for the cache's copy, which is made only later.
        if (m_findings.size() < m_findings.capacity() / 2)
            m_findings.shrink_to_fit();
        return CheckResponse{std::move(m_findings), m_dropped, m_droppedMessages};
    }

private:
    enum class Role : std::uint8_t
    {
        Other,
        Root,
        Positions,
        Element,
        Member,
        Proposals,
        Suggestion,
        Messages,
        Message,
    };
    struct Level
    {
        Role role = Role::Other;
        bool array = false;
        Member member = NOT_A_MEMBER;
        std::uint32_t code = NO_CODE; // the message a Message level gives
        std::size_t pathEnd = 0;      // a Message level's path in m_path
    };
    struct Code
    {
        OUString rule;
        OUString message;             // of the member of "messages" at the path this text names
        std::uint32_t offset, length; // of its text in m_codeBytes
        bool entered;                 // that member was found
        std::uint32_t path;           // the code whose text is this one's path (itself, mostly)
    };
    struct FindingCode
    {
        std::uint32_t code;
        std::uint8_t kind;
    };
    struct Pending
    {
        SingleProofreadingError error;
        std::array<bool, MEMBER_COUNT> seen{};
        std::uint8_t kind = OTHER_KIND;
        std::string code;
        std::vector<OUString> suggestions;
        std::size_t cost = 0;
        bool dropped = false;
    };

    // What the next value is, from its parent and its name (an array element's name is empty).
    Level childOf(bool opening)
    {
        if (m_levels.empty())
            return Level{opening ? Role::Root : Role::Other};
        const Level& parent = m_levels.back();
        const std::string_view name = parent.array ? std::string_view() : std::string_view(m_key);
        switch (parent.role)
        {
        case Role::Root:
            if (parent.array)
                return {};
            if (name == "check-positions" && !m_positionsSeen)
            {
                m_positionsSeen = true;
                if (m_messagesOnly || !opening)
                {
                    m_positionsDone = true;
                    return {};
                }
                return Level{Role::Positions};
            }
            if (name == "messages" && !m_messagesSeen)
            {
                m_messagesSeen = true;
                if (!m_positionsDone)
                {
                    m_messagesDeferred = true;
                    return {};
                }
                collectPrefixes();
                return Level{Role::Messages};
            }
            return {};
        case Role::Positions:
            return Level{Role::Element};
        case Role::Element:
            if (const Member member = memberOf(name);
                member != NOT_A_MEMBER && !m_pending.seen[member])
            {
                m_pending.seen[member] = true;
                if (member == PROPOSALS && opening)
                    return Level{Role::Proposals};
                return Level{Role::Member, false, member};
            }
            return {};
        case Role::Proposals:
            return Level{Role::Suggestion};
        case Role::Messages:
        case Role::Message:
            return messageChild(parent, name);
        default:
            return {};
        }
    }

    // A member of "messages" whose path (names joined by ".") is a wanted code or leads to one;
    // only the first member of a name counts.
    Level messageChild(const Level& parent, std::string_view name)
    {
        m_path.resize(parent.pathEnd);
        if (parent.role == Role::Message)
            m_path += '.';
        m_path += name;
        const std::uint32_t code = findCode(m_path);
        const bool isCode = code != NO_CODE;
        const bool isPrefix = !m_prefixes.empty() && m_prefixes.contains(m_path);
        if (!isCode && !isPrefix)
            return {};
        if ((isCode && m_codes[code].entered) || (isPrefix && m_enteredPrefixes.contains(m_path)))
            return {};
        Level child{Role::Message};
        child.pathEnd = m_path.size();
        if (isCode)
        {
            m_codes[code].entered = true;
            child.code = code;
        }
        if (isPrefix)
            m_enteredPrefixes.insert(m_path);
        return child;
    }

    // A tree's path drops one full stop at its end ("a.b." names what "a.b" names); such a code
    // takes its message from an entry of that path. Then the paths that lead to a code with a
    // full stop: "a" and "a.b" for "a.b.c".
    void collectPrefixes()
    {
        const std::size_t known = m_codes.size();
        for (std::size_t i = 0; i < known; ++i)
        {
            const std::string_view text = textOf(m_codes[i]);
            if (!text.ends_with('.'))
                continue;
            const std::string path(text.substr(0, text.size() - 1));
            std::uint32_t entry = findCode(path);
            if (entry == NO_CODE)
                entry = addCode(path);
            m_codes[i].path = entry;
        }
        for (const Code& code : m_codes)
        {
            const std::string_view text = textOf(code);
            for (std::size_t dot = text.find('.'); dot != std::string_view::npos;
                 dot = text.find('.', dot + 1))
                m_prefixes.emplace(text.substr(0, dot));
        }
    }

    void beginElement()
    {
        m_pending = Pending();
        m_pending.error.nErrorType = xoa::linguistic2::ProofreadingErrorType::PROOFREADING;
        m_pending.cost = RECORD_COST;
        m_pending.dropped = m_used + m_pending.cost > m_budget;
    }

    void endElement()
    {
        std::uint32_t code = NO_CODE;
        if (!m_pending.dropped && !m_pending.code.empty())
        {
            code = findCode(m_pending.code);
            if (code == NO_CODE)
                m_pending.cost += codeCost(m_pending.code.size());
        }
        if (m_pending.dropped || m_used + m_pending.cost > m_budget)
        {
            ++m_dropped;
            return;
        }
        m_used += m_pending.cost;
        if (!m_pending.code.empty() && code == NO_CODE)
            code = addCode(m_pending.code);
        if (!m_pending.suggestions.empty())
            m_pending.error.aSuggestions =
                xoa::uno::Sequence<OUString>(std::vector<OUString>(m_pending.suggestions));
        m_findings.push_back(std::move(m_pending.error));
        m_findingCodes.push_back(FindingCode{code, m_pending.kind});
    }

    void takeMember(Member member, std::string_view text)
    {
        switch (member)
        {
        case OFFSET:
            m_pending.error.nErrorStart = readInteger(text);
            break;
        case LENGTH:
            m_pending.error.nErrorLength = readInteger(text);
            break;
        case TYPE:
            m_pending.kind = kindOf(text);
            break;
        case ERRORCODE:
            if (!m_pending.dropped)
                m_pending.code.assign(text);
            break;
        default: // a scalar "proposals" has no elements
            break;
        }
    }

    void takeSuggestion(std::string_view text)
    {
        if (m_pending.dropped || m_pending.suggestions.size() == MAX_SUGGESTIONS)
            return;
        m_pending.cost += (m_pending.suggestions.empty() ? suggestionsCost(1) : sizeof(OUString)) +
                          (text.empty() ? 0 : stringCost(text.size()));
        if (m_used + m_pending.cost > m_budget)
        {
            m_pending.dropped = true;
            m_pending.suggestions = {};
            return;
        }
        m_pending.suggestions.push_back(text.empty() ? OUString() : OUString::fromUtf8(text));
    }

    std::string_view textOf(const Code& code) const
    {
        return std::string_view(m_codeBytes).substr(code.offset, code.length);
    }

    std::uint32_t findCode(std::string_view text) const
    {
        if (m_slots.empty())
            return NO_CODE;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::hash<std::string_view>()(text) & mask;; i = (i + 1) & mask)
        {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                return NO_CODE;
            if (textOf(m_codes[slot - 1]) == text)
                return slot - 1;
        }
    }

    // Adds a code not yet known; the table stays at most half full.
    std::uint32_t addCode(std::string_view text)
    {
        const auto code = static_cast<std::uint32_t>(m_codes.size());
        m_codes.push_back(Code{OUString::fromUtf8(text), OUString(),
                               static_cast<std::uint32_t>(m_codeBytes.size()),
                               static_cast<std::uint32_t>(text.size()), false, code});
        m_codeBytes.append(text);
        if (2 * m_codes.size() > m_slots.size())
        {
            std::vector<std::uint32_t> slots(std::max<std::size_t>(16, 2 * m_slots.size()));
            m_slots.swap(slots);
            for (std::uint32_t known = 0; known < m_codes.size(); ++known)
                place(known);
        }
        else
            place(code);
        return code;
    }

    void place(std::uint32_t code)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = std::hash<std::string_view>()(textOf(m_codes[code])) & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = code + 1;
    }

    const std::size_t m_budget;
    const bool m_messagesOnly;
    std::vector<Level> m_levels;
    std::string m_key;
    Pending m_pending;
    std::vector<SingleProofreadingError> m_findings;
    std::vector<FindingCode> m_findingCodes;
    // Each distinct code once, with its rule identifier and message; their texts one after
    // another, and an open-addressing table of their indices plus one (0: free).
    std::deque<Code> m_codes;
    std::string m_codeBytes;
    std::vector<std::uint32_t> m_slots;
    std::string m_path; // of the member of "messages" being read
    std::unordered_set<std::string> m_prefixes, m_enteredPrefixes;
    std::size_t m_used = 0;
    std::size_t m_usedByFindings = 0; // when only the messages are read
    std::size_t m_dropped = 0;
    std::size_t m_droppedMessages = 0;
    bool m_positionsSeen = false, m_positionsDone = false;
    bool m_messagesSeen = false, m_messagesDeferred = false;
};
} // namespace

CheckResponse readCheckResponse(const std::string& body,
                                const std::function<std::locale()>& resources)
{
    const std::size_t budget = FINDING_BYTES_PER_ANSWER_BYTE * body.size() + FINDINGS_ALLOWANCE;
    Reader reader(budget, false);
    if (!linguistic::http::readJson(body, reader))
        return {};
    if (!reader.messagesDeferred())
        return reader.finish(resources);
    // The messages came first: read them again now that the wanted codes are known.
    Reader messages(budget, true);
    messages.takeFindingsOf(reader);
    linguistic::http::readJson(body, messages);
    return messages.finish(resources);
}
} // namespace lingucomponent::correctionserver
