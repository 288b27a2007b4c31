// Project settings: a ".velto.json" (and a ".velto-words" list) in the checked file's folder or
// the nearest parent, laid between the user's settings file and --config.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velto::cli
{
inline constexpr const char* PROJECT_FILE_NAME = ".velto.json";
inline constexpr const char* PROJECT_WORDS_NAME = ".velto-words";

struct ProjectSettings
{
    std::optional<std::string> file;       // the .velto.json that was read
    std::optional<std::string> wordsFile;  // the .velto-words found
    std::optional<std::string> language;   // "language": the default of --lang
    std::vector<std::string> ignoredRules; // "ignore"
    std::vector<std::string> words;        // "words"
    // The members for the host configuration ("Velto" and "GrammarCheckers") as JSON text; empty
    // when the file has none.
    std::string configuration;
};

// The nearest file called `name` in the folder of `path` (a file, or "" for the working folder)
// or a parent of it.
std::optional<std::string> findUpwards(const std::string& path, const std::string& name);

// The project settings of a file to check: its nearest .velto.json and .velto-words. A project
// file can never choose where text is sent or with which key: "BaseURL", "ApiKey",
// "SSLCertVerify", "IsEnabled" and certificate keys are refused. Throws SettingsProblem naming
// the file and the key.
ProjectSettings findProjectSettings(const std::string& path);
ProjectSettings parseProjectSettings(const std::string& text, const std::string& file);
} // namespace velto::cli
