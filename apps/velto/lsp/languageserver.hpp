// velto lsp: a language server over a pair of file descriptors that hosts the component as the
// office suite does. Open documents are its documents; their paragraphs go through
// doProofreading, and the component's "proofread again" event checks them again.
#pragma once

#include "core/componentloader.hpp"

#include <xoa/lang.hpp>

#include <string>
#include <vector>

namespace velto::lsp
{
struct LanguageServerOptions
{
    xoa::lang::Locale locale;           // used unless the editor's settings choose a language
    unsigned jobs = 4;                  // paragraphs checked at once
    std::string wordListFile;           // the personal word list, read and added to ("" for none)
    std::vector<std::string> words;     // accepted as well (the project's)
    std::vector<std::string> wordFiles; // likewise (the project's .velto-words)
};

// Serves until "exit" or the end of the input. Returns the process's exit status: 0 after
// shutdown and exit or at the end of the input, 1 for exit without shutdown.
int runLanguageServer(const cli::Component& component, const LanguageServerOptions& options,
                      int input, int output);
} // namespace velto::lsp
