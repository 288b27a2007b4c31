// Project settings, read with RapidJSON so that the host configuration's members keep their
// JSON kinds when they are handed on to the store's own checked loading.
#include "core/projectsettings.hpp"

#include "core/settings.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace velto::cli
{
namespace
{
// Finds the project files that apply to a checked path and turns the JSON one into settings.
// findProjectSettings() searches from the path's folder upwards, reads the nearest file and has it
// parsed; the parser keeps language, ignored rules and words itself and writes the two host
// members out again as text for the store. A problem in reading or parsing goes through fail(),
// which throws, so a caller gets complete settings or none.
constexpr std::string_view NODE_MEMBER = "Velto";
constexpr std::string_view LOCALES_MEMBER = "GrammarCheckers";
// Where text goes and with which credentials or trust belongs to the user alone.
constexpr std::array REFUSED_KEYS{std::string_view("BaseURL"), std::string_view("ApiKey"),
                                  std::string_view("SSLCertVerify"), std::string_view("IsEnabled")};
// Matched anywhere in a key, so a key such as MyCAFileName is refused without being listed.
constexpr std::array REFUSED_PARTS{std::string_view("SSL"), std::string_view("CAFile"),
                                   std::string_view("CAPath"), std::string_view("CAInfo"),
                                   std::string_view("Certificate")};

bool isRefused(std::string_view key)
{
    for (const auto refused : REFUSED_KEYS)
        if (key == refused)
            return true;
    for (const auto part : REFUSED_PARTS)
        if (key.find(part) != std::string_view::npos)
            return true;
    return false;
}

// With an empty key the message names just the file. Callers go on without a check of their own,
// so this must not return.
[[noreturn]] void fail(const std::string& file, const std::string& key, const std::string& what)
{
    throw SettingsProblem(file + (key.empty() ? "" : ": key \"" + key + "\"") + ": " + what);
}

// One item of another kind rejects the whole array; an empty array is accepted. The explicit
// length keeps NUL characters inside a string.
std::vector<std::string> strings(const rapidjson::Value& value, const std::string& file,
                                 const std::string& key)
{
    if (!value.IsArray())
        fail(file, key, "expected an array of strings");
    std::vector<std::string> out;
    for (const auto& item : value.GetArray())
    {
        if (!item.IsString())
            fail(file, key, "expected an array of strings");
        out.emplace_back(item.GetString(), item.GetStringLength());
    }
    return out;
}

std::string readFile(const std::string& file)
{
    // Binary mode keeps the bytes unchanged, so the byte offset in a parse error fits the file on
    // disk.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        fail(file, {}, "cannot read the project settings");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        fail(file, {}, "cannot read the project settings");
    return text.str();
}
} // namespace

std::optional<std::string> findUpwards(const std::string& path, const std::string& name)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(
        path.empty() ? std::filesystem::path(".") : std::filesystem::path(path).parent_path(),
        error);
    if (error)
        return std::nullopt;
    // Resolves ".." first: the parent_path() of /a/b/../c is /a/b/.. and the next one is /a/b,
    // which is not a folder above /a/c.
    folder = folder.lexically_normal();
    while (true)
    {
        const auto candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
        // Tested after the root itself was searched; the root is its own parent, so without this
        // the loop would not end.
        if (!folder.has_relative_path())
            return std::nullopt;
        folder = folder.parent_path();
    }
}

ProjectSettings parseProjectSettings(const std::string& text, const std::string& file)
{
    rapidjson::Document document;
    // The iterative parser does not recurse, so deeply nested input cannot use up the call stack
    // while parsing; invalid UTF-8 is a parse error.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (document.HasParseError())
        fail(file, {},
             std::string("not JSON (") + rapidjson::GetParseError_En(document.GetParseError()) +
                 " at byte " + std::to_string(document.GetErrorOffset()) + ")");
    if (!document.IsObject())
        fail(file, {}, "expected an object at the top");

    ProjectSettings project;
    project.file = file;
    rapidjson::Document forStore;
    forStore.SetObject();
    for (auto& member : document.GetObject())
    {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name == "language")
        {
            if (!member.value.IsString() || member.value.GetStringLength() == 0)
                fail(file, name, "expected a language tag such as en-US");
            project.language = member.value.GetString();
        }
        else if (name == "ignore")
            project.ignoredRules = strings(member.value, file, name);
        else if (name == "words")
            project.words = strings(member.value, file, name);
        else if (name == NODE_MEMBER || name == LOCALES_MEMBER)
        {
            if (name == NODE_MEMBER && member.value.IsObject())
                for (const auto& key : member.value.GetObject())
                {
                    const std::string_view keyName(key.name.GetString(),
                                                   key.name.GetStringLength());
                    // A refused key fails the whole file instead of being dropped, and the message
                    // names it by its path, such as Velto/BaseURL.
                    if (isRefused(keyName))
                        fail(file, name + "/" + std::string(keyName),
                             "not allowed in a project file (only your own settings choose the "
                             "server, its key and its certificates)");
                }
            // Deep copies made with the second document's allocator, because a RapidJSON value has
            // to use the allocator of the document that holds it. AddMember() then moves both
            // away.
            rapidjson::Value copy(member.value, forStore.GetAllocator());
            rapidjson::Value key(member.name, forStore.GetAllocator());
            forStore.AddMember(key, copy, forStore.GetAllocator());
        }
        else
            fail(file, name,
                 "unknown member (expected \"language\", \"ignore\", \"words\", \"Velto\" or "
                 "\"GrammarCheckers\")");
    }
    if (forStore.MemberCount() > 0)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        forStore.Accept(writer);
        project.configuration.assign(buffer.GetString(), buffer.GetSize());
    }
    return project;
}

ProjectSettings findProjectSettings(const std::string& path)
{
    ProjectSettings project;
    if (const auto file = findUpwards(path, PROJECT_FILE_NAME))
        project = parseProjectSettings(readFile(*file), *file);
    // Set after the parse, whose result replaces the whole struct. The word list is searched for
    // on its own, so it may come from another folder than the JSON file.
    project.wordsFile = findUpwards(path, PROJECT_WORDS_NAME);
    return project;
}
} // namespace velto::cli
