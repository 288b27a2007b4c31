// The language server: one thread reads framed messages, worker threads check paragraphs, and
// the main loop owns every document and answers everything in the order it happened. Messages
// are JSON read and written with RapidJSON, which keeps the kinds of the protocol's values (an
// id stays a number or a string, true stays a boolean).
#include "lsp/languageserver.hpp"

#include "core/findingfilter.hpp"
#include "core/settings.hpp"
#include "documents/documentreader.hpp"
#include "lsp/eventqueue.hpp"
#include "lsp/jsonprotocol.hpp"
#include "lsp/messageframing.hpp"
#include "lsp/paragraphchecker.hpp"
#include "lsp/prosereader.hpp"
#include "lsp/serversettings.hpp"
#include "lsp/textdocument.hpp"

#include <config/configuration.hpp>
#include <cppu/implbase.hpp>
#include <i18n/languagetag.hpp>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <variant>

namespace velto::lsp
{
namespace
{
using Clock = std::chrono::steady_clock;

// JSON-RPC and protocol error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int INTERNAL_ERROR = -32603;
constexpr int SERVER_NOT_INITIALIZED = -32002;

constexpr int MESSAGE_ERROR = 1;
constexpr int MESSAGE_WARNING = 2;

// Announced in initialize so that the client sends edited ranges. didChange takes a change without
// a range too and then replaces the whole text.
constexpr int SYNC_INCREMENTAL = 2;

constexpr std::string_view SOURCE = "velto";
// The two command names are used in three places that have to agree: the list announced in
// initialize, the commands put into code actions, and the comparison in executeCommand.
constexpr std::string_view IGNORE_RULE_COMMAND = "velto.ignoreRule";
constexpr std::string_view ADD_WORD_COMMAND = "velto.addWord";
// The limit holds for each finding, not for the whole answer: a finding with eight suggestions
// gives five replacements, and a request that touches two such findings gives ten.
constexpr std::size_t MAX_SUGGESTION_ACTIONS = 5;
// Limits the words that may be offered for and added to the word list, and also cuts names from
// the client that are quoted in error messages, so that a huge method name does not come back in
// full.
constexpr std::size_t MAX_WORD_BYTES = 256;
// Progress is reported in steps of at least this many percent.
constexpr int PROGRESS_STEP = 5;
// How long exit waits for checks that are under way before it leaves them behind.
constexpr std::chrono::milliseconds STOP_LIMIT{3000};

// A request whose parameters do not fit is answered with INVALID_PARAMS.
class InvalidParams : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The component's event listener: "proofread again" becomes an event of the main loop.
class ProofreadAgainListener
    : public cppu::WeakImplHelper<xoa::linguistic2::XLinguServiceEventListener>
{
public:
    explicit ProofreadAgainListener(std::shared_ptr<EventQueue> queue) : m_queue(std::move(queue))
    {
    }
    // The component decides which thread calls this, so nothing of the server is touched here. The
    // event goes through the queue and the main loop does the work in proofreadAgain.
    void processLinguServiceEvent(const xoa::linguistic2::LinguServiceEvent& event) override
    {
        if (event.nEvent & xoa::linguistic2::LinguServiceEventFlags::PROOFREAD_AGAIN)
            m_queue->push(ProofreadAgain{});
    }
    void disposing(const xoa::lang::EventObject&) override {}

private:
    // Shared ownership keeps the queue alive for as long as the component holds the listener,
    // whatever happens to the server object.
    std::shared_ptr<EventQueue> m_queue;
};

using Findings = std::shared_ptr<const std::vector<cli::Finding>>;

// A finding as published: its place and what the code actions need.
struct PublishedFinding
{
    // Character counts are in the encoding agreed in initialize, as render got them from the prose
    // document, so they can be compared directly with the positions of a code action request.
    Position start, end;
    cli::Finding finding;
    // UTF-8, cut from the paragraph while rendering. It is the argument of the "add to the
    // dictionary" command, and when it is empty that command is not offered.
    std::string word; // the paragraph's text at the finding
};

// The diagnostics of one paragraph as they were last written. A paragraph whose text, place
// and findings did not change is not written again: an edit in a long document costs the edited
// paragraph, not the whole document.
struct RenderedParagraph
{
    // Findings can stay the same while the paragraph moves, for example when a line is inserted
    // above it. The bytes from layoutOf differ then, and the old positions are not used again.
    std::string layout; // the paragraph's spans and switches, as bytes
    // Compared by pointer, not by content. Holding the pointer keeps the old vector alive, so a
    // new vector cannot come to lie at the same address and be taken for the old one.
    Findings source;    // what it was made from
    std::vector<PublishedFinding> findings;
    // Has no brackets around it, so publish can join several paragraphs into one array. It is
    // empty when the paragraph has no finding left after filtering.
    std::string json; // the diagnostics, separated by commas
};
using Rendered = std::shared_ptr<const RenderedParagraph>;

// Strict order by line and then by character: 2:9 comes before 3:0. For equal positions it is
// false both ways round, which codeAction relies on to count touching ranges as a hit.
bool before(Position a, Position b)
{
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// The life of one progress display: beginProgress sends the create request, the client's answer
// sets created and sends "begin", handleAnswer counts up, and endProgress sends "end". A check may
// end before the client has answered, and finished remembers that until handleResponse sees the
// answer.
struct Progress
{
    std::string token;
    std::string requestId; // of window/workDoneProgress/create
    // Both count distinct paragraph texts sent to the checker, not paragraphs: a text that stands
    // in the document three times counts once, and texts answered from earlier results do not
    // count.
    std::size_t total = 0, done = 0;
    // The last percentage counted as shown. handleResponse sets it to 0 after "begin", before the
    // first report can be sent.
    int reported = -1;
    bool created = false; // the client answered the create request
    bool finished = false;
};

// An open document and the state of its check. An edit sets due, a due check becomes job, the
// answers fill findings, and publish turns these into published and rendered. due and job are not
// set at the same time: schedule drops the job before it sets due, and runDueChecks clears due
// before the job is made.
struct Document
{
    std::string uri;
    std::string languageId;
    std::int64_t version = 0;
    TextDocument text;
    DocumentFormat format = DocumentFormat::PlainText;

    // Findings by paragraph text, from checks whose answer was used. Paragraphs whose text did
    // not change are answered from here; the component's own cache holds only its ten most
    // recent answers.
    std::unordered_map<std::u16string, Findings> results;

    std::optional<Clock::time_point> due; // a check is waiting for the edits to settle
    // Also the identity of the check: handleAnswer compares this pointer with the job of the
    // answer, and an answer of a replaced check does not match. Empty when no check is running.
    std::shared_ptr<CheckJob> job;        // the check under way
    // The paragraphs as they were when the check began. The indexes in waiting, findings and
    // published refer to this object, not to the text, which may have been edited since.
    ProseDocument prose;
    // Same length and order as the paragraphs of prose. startCheck fills it with one shared empty
    // list, so an entry is not null even before its answer is in.
    std::vector<Findings> findings; // of paragraphs, as answers arrive
    std::size_t remaining = 0;      // paragraph texts still to be answered
    // The paragraphs of each text being checked: a text that occurs twice is sent once.
    std::unordered_map<std::u16string, std::vector<std::size_t>> waiting;
    std::optional<Progress> progress;

    // Code actions are answered from published only while this equals version. -1 stands for
    // nothing published yet.
    std::int64_t publishedVersion = -1;
    // Stays true after the diagnostics were cleared. It decides whether there is anything to clear
    // at the editor and limits the progress display to the checks before the first publication.
    bool everPublished = false;
    std::vector<Rendered> published;                       // by paragraph
    // Rebuilt by each publish from the paragraphs of that version. Where a text occurs more than
    // once, the first occurrence is the one kept.
    std::unordered_map<std::u16string, Rendered> rendered; // by paragraph text
};

// The members belong to the thread that calls run. The reader thread uses the input and the queue,
// and the checker's callback and the component's listener reach the server through the queue
// alone, so the documents and settings need no lock. Code added here that runs on another thread
// has to push an event instead of touching a member.
class LanguageServer
{
public:
    // The component is kept as a reference and has to outlive the server, while the options are
    // copied. The word lists are loaded here, before any message can be sent, so a problem with
    // them is stored and shown by initialize.
    LanguageServer(const cli::Component& component, const LanguageServerOptions& options, int input,
                   int output)
        : m_component(component), m_options(options), m_input(input), m_writer(output),
          m_queue(std::make_shared<EventQueue>()), m_locale(options.locale)
    {
        loadWords();
    }

    int run();

private:
    // Messages.
    void handleFramed(const FramedMessage& framed);
    void handleRequest(const Json& id, std::string_view method, const Json& params);
    void handleNotification(std::string_view method, const Json& params);
    void handleResponse(const Json& message);

    void sendResult(const Json& id, const std::function<void(Writer&)>& result);
    void sendError(const Json* id, int code, std::string_view message);
    void sendNotification(std::string_view method, const std::function<void(Writer&)>& params);
    void showMessage(int type, std::string_view text);

    void initialize(const Json& id, const Json& params);
    void didOpen(const Json& params);
    void didChange(const Json& params);
    void didSave(const Json& params);
    void didClose(const Json& params);
    void didChangeConfiguration(const Json& params);
    void codeAction(const Json& id, const Json& params);
    void executeCommand(const Json& id, const Json& params);

    // Settings.
    void applySettings(const Json& settings);
    void chooseLocale();
    bool isOffered(const std::string& language) const;
    bool checkingEnabled() const;

    // Checks.
    Document* documentOf(const Json& params);
    void schedule(Document& doc, std::chrono::milliseconds delay);
    void cancel(Document& doc);
    void startCheck(Document& doc);
    void handleAnswer(ParagraphAnswer answer);
    void publish(Document& doc);
    void clearDiagnostics(Document& doc);
    // One textDocument/publishDiagnostics of the document's version with a JSON array as written.
    void sendDiagnostics(const Document& doc, std::string_view diagnostics);
    void proofreadAgain();
    void runDueChecks();
    std::optional<Clock::time_point> nextDue() const;

    void beginProgress(Document& doc);
    void reportProgress(Document& doc);
    void endProgress(Document& doc);
    void sendProgress(const Progress& progress, std::string_view kind, std::string_view title);

    // Diagnostics.
    int severityOf(cli::FindingType type) const;
    void putDiagnostic(Writer& w, const Document& doc, const PublishedFinding& f) const;
    Rendered render(const Document& doc, const cli::Paragraph& paragraph, const Findings& findings,
                    std::string layout) const;
    void forgetRendered();

    // The personal word list.
    void loadWords();
    bool addWord(const std::string& word);

    const cli::Component& m_component;
    LanguageServerOptions m_options;
    int m_input;
    MessageWriter m_writer;
    // Shared with the listener and the checker's callback, which may still push while the server
    // is shutting down.
    std::shared_ptr<EventQueue> m_queue;
    std::unique_ptr<ParagraphChecker> m_checker;

    bool m_initialized = false;
    bool m_shutdown = false;
    // Setting it ends the main loop in run after the current event. It becomes the value that run
    // returns.
    std::optional<int> m_exitStatus;
    // Set once in initialize. Documents cannot be opened before that, so the positions of one
    // session all use one encoding.
    PositionEncoding m_encoding = PositionEncoding::Utf16;
    bool m_progressSupported = false;
    // Used for the server's own requests, one per progress display. It goes into both the token
    // and the request id, so neither repeats within a session.
    std::uint64_t m_nextRequestId = 1;

    ServerSettings m_settings;
    HostSettingsOverlay m_overlay;
    xoa::lang::Locale m_locale;
    bool m_failureShown = false;
    bool m_enabled = true;
    cli::WordList m_words;
    // Built from m_words and made anew whenever the list changes. render applies it, so results
    // hold the unfiltered findings, and a new word takes effect without asking the checker again.
    cli::FindingFilter m_filter;
    std::string m_wordListProblem; // shown once the editor is there to see it

    std::unordered_map<std::string, Document> m_documents;
};

// Starts the checker, the listener and the reader thread, then handles one event after another
// until an exit status is set. The end of the function undoes this in an order that matters: the
// reader is joined first, then the listener is removed, the checks are cancelled, and the checker
// is stopped last.
int LanguageServer::run()
{
    // The callback holds its own reference to the queue instead of the server's this pointer,
    // since answers come from worker threads. handleAnswer takes them up later on the main loop.
    m_checker = std::make_unique<ParagraphChecker>(m_component.proofreader, m_options.jobs,
                                                   [queue = m_queue](ParagraphAnswer answer)
                                                   { queue->push(std::move(answer)); });

    // The query gives an empty reference when the component does not broadcast such events, so
    // both adding and removing the listener are conditional.
    xoa::uno::Reference<xoa::linguistic2::XLinguServiceEventBroadcaster> broadcaster(
        m_component.object, xoa::uno::UNO_QUERY);
    const xoa::uno::Reference<xoa::linguistic2::XLinguServiceEventListener> listener(
        new ProofreadAgainListener(m_queue));
    if (broadcaster)
        broadcaster->addLinguServiceEventListener(listener);
    // Read after the listener was added. A change that comes before this line is seen by the
    // reading, and one that comes after it arrives as an event.
    m_enabled = checkingEnabled();

    // Lets the main loop wake a reader that is waiting for input. Without it the join below could
    // wait until the client sends something more.
    int wake[2];
    if (::pipe(wake) != 0)
        throw std::runtime_error("cannot create a pipe");
    std::thread reader(
        [this, wakeFd = wake[0]]
        {
            MessageReader messages(m_input, wakeFd);
            for (;;)
            {
                FramedMessage framed = messages.next();
                // Has to be read before the message is moved into the queue. The end is pushed as
                // an event like the rest, so messages read before it are still handled first.
                const bool end = framed.kind == FramedMessage::Kind::End;
                m_queue->push(std::move(framed));
                if (end)
                    return;
            }
        });

    while (!m_exitStatus)
    {
        runDueChecks();
        // The earliest due time goes along as the deadline, so that a waiting check starts without
        // a new message. Without an event the loop goes round again and runDueChecks looks at the
        // clock.
        auto event = m_queue->pop(nextDue());
        if (!event)
            continue;
        try
        {
            if (auto* framed = std::get_if<FramedMessage>(&*event))
            {
                // The input ended without an exit notification. The server stops with status 0
                // here, whether or not a shutdown request came before.
                if (framed->kind == FramedMessage::Kind::End)
                    m_exitStatus = 0;
                else
                    handleFramed(*framed);
            }
            else if (auto* answer = std::get_if<ParagraphAnswer>(&*event))
                handleAnswer(std::move(*answer));
            else
                proofreadAgain();
        }
        catch (const std::exception& e)
        {
            // A fault of one message never ends the server.
            showMessage(MESSAGE_ERROR, std::string("velto: ") + e.what());
        }
    }

    (void)!::write(wake[1], "x", 1);
    // The reader uses the reading end of the pipe and members of this object, so it has to be
    // finished before the pipe is closed and before run returns.
    reader.join();
    ::close(wake[0]);
    ::close(wake[1]);
    if (broadcaster)
        broadcaster->removeLinguServiceEventListener(listener);
    // Marks the running jobs as cancelled before the checker is stopped, and ends progress that is
    // still shown at the client.
    for (auto& [uri, doc] : m_documents)
        cancel(doc);
    // When the checks do not end within the limit, the process is left at once: destructors and
    // exit handlers do not run, because a worker may still be using what they would take down.
    if (!m_checker->stop(STOP_LIMIT))
        std::_Exit(*m_exitStatus); // a check hangs in an exchange; its thread cannot be joined
    m_checker.reset();
    return *m_exitStatus;
}

// ---- Messages ---------------------------------------------------------------------------

void LanguageServer::handleFramed(const FramedMessage& framed)
{
    // The frame itself could not be read, so there is no id to answer to and the error carries
    // null.
    if (framed.kind == FramedMessage::Kind::Malformed)
    {
        sendError(nullptr, PARSE_ERROR, "Parse error: " + framed.problem);
        return;
    }
    rapidjson::Document message;
    // Iterative parsing keeps deep nesting off the stack; text that is not UTF-8 is not JSON.
    message.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        framed.body.data(), framed.body.size());
    if (message.HasParseError())
    {
        sendError(nullptr, PARSE_ERROR,
                  std::string("Parse error: ") +
                      rapidjson::GetParseError_En(message.GetParseError()) + " at byte " +
                      std::to_string(message.GetErrorOffset()));
        return;
    }
    if (!message.IsObject())
    {
        sendError(nullptr, INVALID_REQUEST, "Invalid Request: a message is a JSON object");
        return;
    }
    const Json* id = member(message, "id");
    // Whole numbers that fit into 64 signed bits and strings are accepted. An id of 1.5 or an
    // explicit null is refused and answered with a null id, and is not mistaken for a
    // notification, which has no id member at all.
    const bool validId = id && (id->IsString() || id->IsInt64());
    if (id && !validId)
    {
        sendError(nullptr, INVALID_REQUEST, "Invalid Request: an id is a number or a string");
        return;
    }
    // Checked after the id so that the error can name the request it belongs to.
    const auto version = stringAt(message, "jsonrpc");
    if (!version || *version != "2.0")
    {
        sendError(id, INVALID_REQUEST, "Invalid Request: \"jsonrpc\" must be \"2.0\"");
        return;
    }
    const Json* method = member(message, "method");
    if (!method)
    {
        // A message without a method is a response if it has an id and a result or an error.
        // Anything else without a method is answered as an invalid request.
        if (id && (member(message, "result") || member(message, "error")))
            handleResponse(message);
        else
            sendError(id, INVALID_REQUEST, "Invalid Request: no method");
        return;
    }
    if (!method->IsString())
    {
        sendError(id, INVALID_REQUEST, "Invalid Request: the method is a string");
        return;
    }
    // Stands in for params that were left out, so the handlers can look up members without a null
    // check. A lookup finds nothing, and a handler that needs a parameter then throws
    // InvalidParams.
    static const Json NO_PARAMS(rapidjson::kObjectType);
    const Json* params = member(message, "params");
    if (params && !params->IsObject() && !params->IsArray())
    {
        // A notification with params of the wrong kind is dropped without an answer, since there
        // is no id to send one to.
        if (id)
            sendError(id, INVALID_REQUEST, "Invalid Request: params are an object or an array");
        return;
    }
    if (id)
    {
        // Turns exceptions into the answer of this request. A handler should therefore throw
        // before it sends its result; throwing after that would give the same id a second answer.
        try
        {
            handleRequest(*id, view(*method), params ? *params : NO_PARAMS);
        }
        catch (const InvalidParams& e)
        {
            sendError(id, INVALID_PARAMS, std::string("Invalid params: ") + e.what());
        }
        catch (const std::exception& e)
        {
            sendError(id, INTERNAL_ERROR, std::string("Internal error: ") + e.what());
        }
    }
    else
    {
        // Other exceptions pass through to the main loop, which shows them to the user as a
        // message.
        try
        {
            handleNotification(view(*method), params ? *params : NO_PARAMS);
        }
        catch (const InvalidParams& e)
        {
            // A notification has no answer; the editor's log shows what was wrong.
            std::fprintf(stderr, "velto lsp: %.*s: %s\n", static_cast<int>(view(*method).size()),
                         view(*method).data(), e.what());
        }
    }
}

// The order of the tests is the protocol's life cycle: initialize is taken once, other requests
// are refused before it, and after shutdown each further request is refused, a second shutdown
// included.
void LanguageServer::handleRequest(const Json& id, std::string_view method, const Json& params)
{
    if (method == "initialize")
    {
        if (m_initialized)
            sendError(&id, INVALID_REQUEST, "Invalid Request: initialize was already sent");
        else
            initialize(id, params);
        return;
    }
    if (!m_initialized)
    {
        sendError(&id, SERVER_NOT_INITIALIZED, "the server is not initialized");
        return;
    }
    if (m_shutdown)
    {
        sendError(&id, INVALID_REQUEST, "Invalid Request: the server is shutting down");
        return;
    }
    if (method == "shutdown")
    {
        // Set before the checks are cancelled. From now on proofreadAgain schedules nothing and
        // handleAnswer shows no failures, so no new check starts while the client prepares its
        // exit notification.
        m_shutdown = true;
        for (auto& [uri, doc] : m_documents)
            cancel(doc);
        sendResult(id, [](Writer& w) { w.Null(); });
    }
    else if (method == "textDocument/codeAction")
        codeAction(id, params);
    else if (method == "workspace/executeCommand")
        executeCommand(id, params);
    else
        sendError(&id, METHOD_NOT_FOUND,
                  "Method not found: " + std::string(method.substr(0, MAX_WORD_BYTES)));
}

void LanguageServer::handleNotification(std::string_view method, const Json& params)
{
    if (method == "exit")
    {
        // The status tells whether the client said shutdown first: 0 after a shutdown, 1 without
        // one. This also works before initialize, because it stands ahead of the test below.
        m_exitStatus = m_shutdown ? 0 : 1;
        return;
    }
    // Before initialize every notification but exit is dropped; after shutdown likewise.
    if (!m_initialized || m_shutdown)
        return;
    if (method == "textDocument/didOpen")
        didOpen(params);
    else if (method == "textDocument/didChange")
        didChange(params);
    else if (method == "textDocument/didSave")
        didSave(params);
    else if (method == "textDocument/didClose")
        didClose(params);
    else if (method == "workspace/didChangeConfiguration")
        didChangeConfiguration(params);
    // "initialized", "$/cancelRequest" (every request is answered at once), "$/setTrace" and
    // the rest need nothing.
}

// Takes the client's answer to a progress create request, the one request the server sends. The
// ids of those requests are strings, so an answer with a number as its id cannot belong to one. An
// answer whose document was closed or opened anew finds no match and is ignored.
void LanguageServer::handleResponse(const Json& message)
{
    const Json* id = member(message, "id");
    if (!id || !id->IsString())
        return;
    for (auto& [uri, doc] : m_documents)
        if (doc.progress && doc.progress->requestId == view(*id))
        {
            // The client refused the token, so it must not be used. Without the progress object
            // the check goes on silently.
            if (member(message, "error"))
            {
                doc.progress.reset();
                return;
            }
            doc.progress->created = true;
            sendProgress(*doc.progress, "begin", {});
            doc.progress->reported = 0;
            // The check was over before the client answered. The token exists now, so "begin" is
            // followed directly by "end" and the editor is not left with a display that stays
            // open.
            if (doc.progress->finished)
                endProgress(doc);
            else
                reportProgress(doc);
            return;
        }
}

// The callback has to write exactly one JSON value, the value of "result". Writing none or two
// would break the structure of the message. The id is written from the parsed value, so 7 stays 7
// and "7" stays "7".
void LanguageServer::sendResult(const Json& id, const std::function<void(Writer&)>& result)
{
    rapidjson::StringBuffer text;
    Writer w(text);
    w.StartObject();
    putKey(w, "jsonrpc");
    putString(w, std::string_view("2.0"));
    putKey(w, "id");
    id.Accept(w);
    putKey(w, "result");
    result(w);
    w.EndObject();
    m_writer.write({text.GetString(), text.GetSize()});
}

// A null pointer or an id of another kind is written as null, so callers may pass on whatever id
// they have, including none.
void LanguageServer::sendError(const Json* id, int code, std::string_view message)
{
    rapidjson::StringBuffer text;
    Writer w(text);
    w.StartObject();
    putKey(w, "jsonrpc");
    putString(w, std::string_view("2.0"));
    putKey(w, "id");
    if (id && (id->IsString() || id->IsInt64()))
        id->Accept(w);
    else
        w.Null();
    putKey(w, "error");
    w.StartObject();
    putKey(w, "code");
    w.Int(code);
    putKey(w, "message");
    // The message may quote input; keep it valid UTF-8.
    putString(w, OUString::fromUtf8(message).view());
    w.EndObject();
    w.EndObject();
    m_writer.write({text.GetString(), text.GetSize()});
}

// As in sendResult, the callback has to write exactly one value, here the one for "params".
void LanguageServer::sendNotification(std::string_view method,
                                      const std::function<void(Writer&)>& params)
{
    rapidjson::StringBuffer text;
    Writer w(text);
    w.StartObject();
    putKey(w, "jsonrpc");
    putString(w, std::string_view("2.0"));
    putKey(w, "method");
    putString(w, method);
    putKey(w, "params");
    params(w);
    w.EndObject();
    m_writer.write({text.GetString(), text.GetSize()});
}

void LanguageServer::showMessage(int type, std::string_view text)
{
    sendNotification("window/showMessage",
                     [&](Writer& w)
                     {
                         w.StartObject();
                         putKey(w, "type");
                         w.Int(type);
                         putKey(w, "message");
                         putString(w, OUString::fromUtf8(text).view());
                         w.EndObject();
                     });
}

// Agrees on the encoding and the progress support, answers with the server's capabilities and then
// applies the settings sent along. The settings come after the result, so messages about bad
// settings do not reach the client ahead of the answer to its request.
void LanguageServer::initialize(const Json& id, const Json& params)
{
    const Json* capabilities = member(params, "capabilities");
    // UTF-8 when the client offers it (also through the older "offsetEncoding" that some
    // clients send), else the protocol's UTF-16.
    const bool utf8 = capabilities &&
                      (hasString(path(*capabilities, {"general", "positionEncodings"}), "utf-8") ||
                       hasString(member(*capabilities, "offsetEncoding"), "utf-8"));
    m_encoding = utf8 ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    const Json* progress =
        capabilities ? path(*capabilities, {"window", "workDoneProgress"}) : nullptr;
    // Anything but a literal true counts as no support, and startCheck then makes no progress
    // display.
    m_progressSupported = progress && progress->IsBool() && progress->GetBool();

    m_initialized = true;
    const std::string_view encoding = utf8 ? "utf-8" : "utf-16";
    sendResult(id,
               [&](Writer& w)
               {
                   w.StartObject();
                   putKey(w, "capabilities");
                   w.StartObject();
                   putKey(w, "positionEncoding");
                   putString(w, encoding);
                   putKey(w, "textDocumentSync");
                   w.StartObject();
                   putKey(w, "openClose");
                   w.Bool(true);
                   putKey(w, "change");
                   w.Int(SYNC_INCREMENTAL);
                   putKey(w, "save");
                   w.StartObject();
                   putKey(w, "includeText");
                   w.Bool(false);
                   w.EndObject();
                   w.EndObject();
                   putKey(w, "codeActionProvider");
                   w.StartObject();
                   putKey(w, "codeActionKinds");
                   w.StartArray();
                   putString(w, std::string_view("quickfix"));
                   w.EndArray();
                   w.EndObject();
                   putKey(w, "executeCommandProvider");
                   w.StartObject();
                   putKey(w, "commands");
                   w.StartArray();
                   putString(w, IGNORE_RULE_COMMAND);
                   putString(w, ADD_WORD_COMMAND);
                   w.EndArray();
                   w.EndObject();
                   w.EndObject();
                   putKey(w, "offsetEncoding");
                   putString(w, encoding);
                   putKey(w, "serverInfo");
                   w.StartObject();
                   putKey(w, "name");
                   putString(w, SOURCE);
                   putKey(w, "version");
                   putString(w, std::string_view(VELTO_VERSION));
                   w.EndObject();
                   w.EndObject();
               });
    if (!m_wordListProblem.empty())
        showMessage(MESSAGE_ERROR, "velto: " + m_wordListProblem);
    if (const Json* options = member(params, "initializationOptions"))
        applySettings(*options);
}

// Throws when the request names no document, but returns null when the named document is not open,
// so callers can treat the two cases differently. The pointer stays valid while other documents
// are opened or closed, and ends when this document is erased.
Document* LanguageServer::documentOf(const Json& params)
{
    const Json* uri = path(params, {"textDocument", "uri"});
    if (!uri || !uri->IsString())
        throw InvalidParams("textDocument.uri is missing");
    const auto it = m_documents.find(std::string(view(*uri)));
    return it == m_documents.end() ? nullptr : &it->second;
}

// Opens a document and schedules its check without delay. Everything needed is tested first, so
// bad params leave a document that is already open under this URI untouched.
void LanguageServer::didOpen(const Json& params)
{
    const Json* item = member(params, "textDocument");
    const auto uri = item ? stringAt(*item, "uri") : std::nullopt;
    const auto text = item ? stringAt(*item, "text") : std::nullopt;
    const Json* version = item ? member(*item, "version") : nullptr;
    if (!uri || !text || !version || !version->IsInt64())
        throw InvalidParams("textDocument needs uri, text and version");
    const std::string key(*uri);
    // The same URI may be opened twice without a close. The old check has to be cancelled before
    // the assignment below replaces the object, since the pointer to its job would be lost with
    // the cancelled flag still unset.
    if (auto it = m_documents.find(key); it != m_documents.end())
        cancel(it->second);
    Document& doc = m_documents[key];
    doc = Document{};
    doc.uri = key;
    doc.languageId = std::string(stringAt(*item, "languageId").value_or(""));
    doc.version = version->GetInt64();
    doc.text.setText(std::string(*text));
    doc.format = formatOf(doc.languageId, doc.uri);
    schedule(doc, std::chrono::milliseconds(0));
}

// Applies the changes in the order they were sent. Each range refers to the text as the changes
// before it left it, so the offsets are computed inside the loop and not in advance.
void LanguageServer::didChange(const Json& params)
{
    Document* doc = documentOf(params);
    const Json* version = path(params, {"textDocument", "version"});
    const Json* changes = member(params, "contentChanges");
    if (!version || !version->IsInt64() || !changes || !changes->IsArray())
        throw InvalidParams("didChange needs textDocument.version and contentChanges");
    if (!doc)
        return; // not open: nothing to change
    // Check every change before applying any, so a bad one leaves the document as it was.
    for (const auto& change : changes->GetArray())
    {
        const auto text = stringAt(change, "text");
        if (!text || (member(change, "range") && !rangeAt(member(change, "range"))))
            throw InvalidParams("a content change needs text and, if any, a valid range");
    }
    for (const auto& change : changes->GetArray())
    {
        const std::string_view text = *stringAt(change, "text");
        if (const auto range = rangeAt(member(change, "range")))
        {
            const std::size_t begin = doc->text.offsetOf(range->start, m_encoding);
            const std::size_t end = doc->text.offsetOf(range->end, m_encoding);
            // A range whose end lies before its start is taken the other way round: offsets 9 and
            // 4 replace the text from 4 to 9.
            doc->text.replace(std::min(begin, end), std::max(begin, end), text);
        }
        else
            doc->text.setText(std::string(text));
    }
    doc->version = version->GetInt64();
    // Each change starts the waiting time again. With a debounce of 300 ms, changes at 0 ms and
    // 200 ms lead to one check that is due at 500 ms.
    schedule(*doc, m_settings.debounce);
}

void LanguageServer::didSave(const Json& params)
{
    Document* doc = documentOf(params);
    if (!doc)
        return;
    // The server announces that it does not need the text on save, but a client that sends it is
    // taken at its word and the whole text is replaced.
    if (const auto text = stringAt(params, "text"))
    {
        doc->text.setText(std::string(*text));
        schedule(*doc, std::chrono::milliseconds(0));
    }
    else if (doc->due)
        doc->due = Clock::now(); // no need to wait for more edits
}

// Answers that arrive after the close find no document and are dropped. The diagnostics are
// cleared while the document still exists, because the message needs its URI and version.
void LanguageServer::didClose(const Json& params)
{
    Document* doc = documentOf(params);
    if (!doc)
        return;
    cancel(*doc);
    if (doc->everPublished)
        clearDiagnostics(*doc);
    m_documents.erase(doc->uri);
}

void LanguageServer::didChangeConfiguration(const Json& params)
{
    if (const Json* settings = member(params, "settings"))
        applySettings(*settings);
}

// Takes new settings as a whole or not at all. When reading them throws, the user sees why and the
// old settings stay; when nothing was read, nothing happens. After that the work depends on what
// changed: host settings or the language need new checks, while new severities alone need only a
// new rendering.
void LanguageServer::applySettings(const Json& settings)
{
    std::optional<ServerSettings> next;
    try
    {
        next = readServerSettings(settings);
    }
    catch (const SettingsRefused& e)
    {
        showMessage(MESSAGE_ERROR, std::string("velto: ") + e.what());
        return;
    }
    if (!next)
        return;
    // An unknown language is refused here unless the same settings also change the component's
    // service manager node. In that case its list of locales may still grow, and chooseLocale
    // decides later.
    if (next->language && !isOffered(*next->language) &&
        std::none_of(next->hostChanges.begin(), next->hostChanges.end(),
                     [](const config::Change& c)
                     { return c.first.startsWith(config::SERVICE_MANAGER_NODE); }))
    {
        // Refused as a whole, like any other bad value; a language that the same settings make
        // available is taken and checked once they are in.
        showMessage(MESSAGE_ERROR,
                    "velto: the editor's settings: member \"language\": " +
                        strings::utf16ToUtf8(
                            OUString::fromUtf8(*next->language).view().substr(0, MAX_WORD_BYTES)) +
                        " is not a supported language");
        return;
    }
    // Both comparisons have to be made before the new settings are moved into m_settings.
    const bool languageChanged = next->language != m_settings.language;
    const auto severities = [](const ServerSettings& s) {
        return std::array{s.spellingSeverity, s.grammarSeverity, s.styleSeverity};
    };
    const bool severityChanged = severities(*next) != severities(m_settings);
    m_settings = std::move(*next);
    // The component's listener hears of the commit and sends "proofread again", which checks
    // every open document; nothing is checked here.
    const bool committed = m_overlay.apply(m_settings.hostChanges);
    // Without a commit the component sends no event for this change, but the new language still
    // needs fresh checks, so the same steps are run directly.
    if (!committed && languageChanged)
        proofreadAgain();
    // The severity is part of the rendered JSON, and neither the layout nor the findings show that
    // it changed. Without this, publish would go on using the old text.
    if (severityChanged)
        forgetRendered();
    // Sends the findings already there again with the new severities. Documents with a waiting or
    // running check are left out, since that check will publish them with the new settings anyway.
    if (!committed && !languageChanged && severityChanged)
        for (auto& [uri, doc] : m_documents)
            if (doc.everPublished && !doc.job && !doc.due)
                publish(doc);
}

// Sets the locale for the next checks from the settings, or from the program's options when the
// settings name no language. proofreadAgain calls it before it schedules the documents.
void LanguageServer::chooseLocale()
{
    if (!m_settings.language)
    {
        // The program's choice (--lang, else the first configured locale) while it is offered.
        const auto locales = m_component.locales->getLocales();
        // The program's locale is kept while the component offers it, and also when the component
        // offers none at all, because there is no first entry to take then. Otherwise the first
        // offered locale is used.
        m_locale = m_component.locales->hasLocale(m_options.locale) || locales.getLength() == 0
                       ? m_options.locale
                       : locales[0];
        return;
    }
    const LanguageTag tag(OUString::fromUtf8(*m_settings.language));
    const auto locale = tag.getLocale(false);
    if (!tag.isValid() || !m_component.locales->hasLocale(locale))
    {
        showMessage(
            MESSAGE_ERROR,
            "velto: the editor's settings: member \"language\": " +
                strings::utf16ToUtf8(
                    OUString::fromUtf8(*m_settings.language).view().substr(0, MAX_WORD_BYTES)) +
                " is not a supported language");
        // With the language removed, the call below takes the branch for no language and returns,
        // so the recursion is one level deep. When the client sends the same language later, it
        // differs from the empty value and is tried again.
        m_settings.language.reset();
        chooseLocale();
        return;
    }
    m_locale = locale;
}

bool LanguageServer::isOffered(const std::string& language) const
{
    const LanguageTag tag(OUString::fromUtf8(language));
    return tag.isValid() && m_component.locales->hasLocale(tag.getLocale(false));
}

// A configuration that cannot be read counts as switched off.
bool LanguageServer::checkingEnabled() const
{
    try
    {
        return comphelper::config::getBool((OUString(config::VELTO_NODE) + u"/IsEnabled").view());
    }
    catch (const xoa::uno::Exception&)
    {
        return false;
    }
}

// ---- Checks -----------------------------------------------------------------------------

void LanguageServer::schedule(Document& doc, std::chrono::milliseconds delay)
{
    // A newer version replaces the check of the older one.
    cancel(doc);
    doc.due = Clock::now() + delay;
}

// Stops whatever check the document has, waiting or running. The flag tells the holders of the
// job, and dropping the pointer makes handleAnswer refuse its late answers. It may be called when
// there is nothing to cancel.
void LanguageServer::cancel(Document& doc)
{
    if (doc.job)
    {
        doc.job->cancelled = true;
        doc.job.reset();
    }
    if (doc.progress)
        endProgress(doc);
    doc.due.reset();
}

// The earliest due time of the open documents. Due at 500 ms and 320 ms gives 320 ms, and no
// waiting check gives no deadline.
std::optional<Clock::time_point> LanguageServer::nextDue() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [uri, doc] : m_documents)
        if (doc.due && (!next || *doc.due < *next))
            next = doc.due;
    return next;
}

void LanguageServer::runDueChecks()
{
    const auto now = Clock::now();
    for (auto& [uri, doc] : m_documents)
        if (doc.due && *doc.due <= now)
        {
            // Cleared before the check starts. A due time in the past that stayed set would start
            // the same check again in each round and would hold back code actions.
            doc.due.reset();
            startCheck(doc);
        }
}

// Splits the text into paragraphs, takes known answers from results and sends the remaining texts
// to the checker, each text once. Publication follows when the last answer is in, or at once when
// nothing has to be asked.
void LanguageServer::startCheck(Document& doc)
{
    // When checking is switched off, the old diagnostics are taken away from the editor and no job
    // is made.
    if (!m_enabled)
    {
        if (doc.everPublished)
            clearDiagnostics(doc);
        return;
    }
    doc.job = std::make_shared<CheckJob>();
    doc.job->uri = doc.uri;
    doc.job->version = doc.version;
    try
    {
        doc.prose = ProseDocument(doc.text.text(), doc.format);
    }
    catch (const cli::DocumentError& e)
    {
        // A document that cannot be read becomes one without paragraphs. The check then goes on as
        // usual and publishes an empty list, which removes diagnostics of an earlier version.
        doc.prose = ProseDocument();
        showMessage(MESSAGE_ERROR, std::string("velto: ") + e.what());
    }
    const auto& paragraphs = doc.prose.paragraphs();
    doc.findings.assign(paragraphs.size(), std::make_shared<const std::vector<cli::Finding>>());
    doc.waiting.clear();
    std::vector<std::size_t> toCheck;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
    {
        std::u16string text(paragraphs[i].text.view());
        if (const auto cached = doc.results.find(text); cached != doc.results.end())
            doc.findings[i] = cached->second;
        else
        {
            // For the texts A, B, A with B already known, waiting gets A with the indexes 0 and 2,
            // and toCheck gets the index 0 alone. One answer then serves both places.
            auto& same = doc.waiting[std::move(text)];
            if (same.empty())
                toCheck.push_back(i);
            same.push_back(i);
        }
    }
    // Counts distinct texts and not paragraphs, in step with handleAnswer, which takes one off per
    // text. In the example of A, B, A it is 1.
    doc.remaining = toCheck.size();
    // No answer will come to trigger the publication, so it has to happen here. This is the usual
    // path after a word was added or a paragraph was deleted.
    if (toCheck.empty())
    {
        publish(doc);
        return;
    }
    // Progress is for the first check of a long document. Later checks mostly find their
    // paragraphs in results.
    if (!doc.everPublished && !doc.progress && m_progressSupported &&
        toCheck.size() >= m_settings.progressThreshold)
    {
        doc.progress = Progress{};
        doc.progress->total = toCheck.size();
        beginProgress(doc);
    }
    // Done last: remaining, waiting and the job have to be complete before answers for them are
    // handled.
    for (const std::size_t i : toCheck)
        m_checker->submit(doc.job, paragraphs[i].text, m_locale);
}

// Handles one answer in three steps: tells the user about a failing server, keeps the findings for
// later checks, and fills them into the running check if the answer belongs to it. A failed answer
// still counts as an answer, so one unreachable paragraph does not hold back the others.
void LanguageServer::handleAnswer(ParagraphAnswer answer)
{
    if (answer.outcome == ParagraphAnswer::Outcome::Failed && answer.failure && !m_failureShown &&
        !m_shutdown && !answer.job->cancelled)
    {
        // Once until the settings change or the server answers again; the URL is shown without
        // user name, password or query.
        const auto& f = *answer.failure;
        std::string text =
            f.url.empty() ? "velto: " + f.reason
            : f.noAnswer
                ? "velto: the correction server at " + f.url + " is unreachable: " + f.reason
                : "velto: the correction server at " + f.url + " failed: " + f.reason;
        showMessage(MESSAGE_WARNING, text);
        m_failureShown = true;
    }
    // An exchange with the server worked again, so the next failure is worth a new message.
    // Answers that needed no exchange say nothing about the server.
    if (answer.outcome == ParagraphAnswer::Outcome::Checked && answer.exchanged)
        m_failureShown = false;

    const auto it = m_documents.find(answer.job->uri);
    if (it == m_documents.end())
        return;
    Document& doc = it->second;
    // An answer stays true for its text whatever version asked for it.
    auto findings = std::make_shared<const std::vector<cli::Finding>>(std::move(answer.findings));
    // Failed answers are not kept, so the next check asks for the text again. Answers of cancelled
    // jobs are not kept either, since proofreadAgain may have cleared results because such answers
    // rest on the old settings.
    if (answer.outcome == ParagraphAnswer::Outcome::Checked && !answer.job->cancelled)
        doc.results[std::u16string(answer.text.view())] = findings;
    // Compares the job itself and not the version, because the same version can be checked again
    // after a change of settings.
    if (doc.job != answer.job)
        return; // the check of an older version: never published
    const auto same = doc.waiting.find(std::u16string(answer.text.view()));
    if (same == doc.waiting.end())
        return;
    for (const std::size_t i : same->second)
        doc.findings[i] = findings;
    // Each text is taken off once. A second answer for the same text ends at the test above and
    // cannot bring remaining down too early.
    doc.waiting.erase(same);
    if (doc.progress)
    {
        ++doc.progress->done;
        reportProgress(doc);
    }
    if (--doc.remaining == 0)
        publish(doc);
}

// Grammar leaves the switch and shares the last return with any value not named here.
int LanguageServer::severityOf(cli::FindingType type) const
{
    switch (type)
    {
    case cli::FindingType::Spelling:
        return m_settings.spellingSeverity;
    case cli::FindingType::Style:
        return m_settings.styleSeverity;
    case cli::FindingType::Grammar:
        break;
    }
    return m_settings.grammarSeverity;
}

// Writes one diagnostic object. It is used for publishing and inside code actions, so the client
// gets the same diagnostic in both places and can match them.
void LanguageServer::putDiagnostic(Writer& w, const Document& doc, const PublishedFinding& f) const
{
    const Position start = f.start;
    const Position end = f.end;
    const cli::Finding& finding = f.finding;
    w.StartObject();
    putKey(w, "range");
    putRange(w, start, end);
    putKey(w, "severity");
    w.Int(severityOf(finding.type));
    if (!finding.rule.isEmpty())
    {
        putKey(w, "code");
        putString(w, finding.rule.view());
    }
    if (finding.url && !finding.url->isEmpty())
    {
        putKey(w, "codeDescription");
        w.StartObject();
        putKey(w, "href");
        putString(w, finding.url->view());
        w.EndObject();
    }
    putKey(w, "source");
    putString(w, SOURCE);
    putKey(w, "message");
    // The short comment is the message if there is one, otherwise the full comment. The full
    // comment follows below only if it says something else, so a finding with nothing but a full
    // comment does not show it twice.
    putString(w,
              (finding.shortComment.isEmpty() ? finding.fullComment : finding.shortComment).view());
    if (!finding.fullComment.isEmpty() && finding.fullComment != finding.shortComment)
    {
        // The full comment where the protocol has room for more text about a place.
        putKey(w, "relatedInformation");
        w.StartArray();
        w.StartObject();
        putKey(w, "location");
        w.StartObject();
        putKey(w, "uri");
        putString(w, doc.uri);
        putKey(w, "range");
        putRange(w, start, end);
        w.EndObject();
        putKey(w, "message");
        putString(w, finding.fullComment.view());
        w.EndObject();
        w.EndArray();
    }
    w.EndObject();
}

// Packs the places and switches of a paragraph into bytes that publish compares for equality. They
// are not read back, so the byte order of the machine does not matter. A field that starts to
// influence positions or filtering has to be added here, or old diagnostics would be used again.
std::string layoutOf(const cli::Paragraph& paragraph)
{
    std::string layout;
    const auto put = [&](std::int64_t n)
    { layout.append(reinterpret_cast<const char*>(&n), sizeof n); };
    for (const auto& span : paragraph.spans)
    {
        // Each number takes eight bytes, so a span takes 40. The fixed width keeps neighbouring
        // values apart: 1 and 12 cannot look like 11 and 2.
        put(span.textStart);
        put(span.line);
        put(span.utf16Column);
        put(span.utf8Column);
        put(span.verbatim);
    }
    for (const auto& s : paragraph.suppressions)
    {
        put(s.start);
        put(s.end);
        put(s.line);
        // Each rule ends with a zero byte and each switch with a byte of value 1, so the rules "A"
        // and "B" give other bytes than the single rule "AB".
        for (const auto& rule : s.rules)
            layout += rule + '\0';
        layout += '\1';
    }
    return layout;
}

// Makes the published form of one paragraph: places the findings, drops those the filter refuses,
// and writes the rest as JSON. Besides its arguments the result depends on the severities and on
// the word filter. A change to either has to call forgetRendered, because publish cannot see it.
Rendered LanguageServer::render(const Document& doc, const cli::Paragraph& p,
                                const Findings& findings, std::string layout) const
{
    auto rendered = std::make_shared<RenderedParagraph>();
    rendered->layout = std::move(layout);
    rendered->source = findings;
    const std::u16string_view text = p.text.view();
    for (const auto& found : *findings)
    {
        cli::Finding finding = found;
        // The position has to be set on the copy before the filter sees it. The shared findings
        // stay as they were, since other paragraphs with the same text use them too.
        finding.position = cli::locate(p, finding.start);
        // Inline switches and the personal word lists, as velto check applies them.
        if (!m_filter.keep(p, finding))
            continue;
        PublishedFinding f;
        std::tie(f.start, f.end) = doc.prose.range(p, finding.start, finding.length, m_encoding);
        // Keeps substr within the text whatever the finding says. In a text of 12 units, start 8
        // with length 10 is cut to length 4, and start 20 becomes 12 with length 0, which gives an
        // empty word.
        const auto start = static_cast<std::size_t>(
            std::clamp<std::int64_t>(finding.start, 0, std::int64_t(text.size())));
        const auto length = static_cast<std::size_t>(
            std::clamp<std::int64_t>(finding.length, 0, std::int64_t(text.size() - start)));
        f.word = strings::utf16ToUtf8(text.substr(start, length));
        f.finding = std::move(finding);
        rendered->findings.push_back(std::move(f));
    }
    rapidjson::StringBuffer json;
    Writer w(json);
    // A writer writes one value: an array, whose brackets are cut off.
    w.StartArray();
    for (const auto& f : rendered->findings)
        putDiagnostic(w, doc, f);
    w.EndArray();
    // Leaves out the first and the last byte, the brackets. An empty array is two bytes long and
    // leaves an empty string, which publish skips.
    rendered->json.assign(json.GetString() + 1, json.GetSize() - 2);
    return rendered;
}

// Makes the next publish of each document render its paragraphs again. It sends nothing itself, so
// callers publish or schedule where the editor should see the change.
void LanguageServer::forgetRendered()
{
    for (auto& [uri, doc] : m_documents)
        doc.rendered.clear();
}

// Builds the diagnostics of the whole document, since each message replaces what the editor had,
// but renders anew only the paragraphs that changed. It also ends the check: the job is dropped,
// the version noted and the progress closed.
void LanguageServer::publish(Document& doc)
{
    const auto& paragraphs = doc.prose.paragraphs();
    std::unordered_map<std::u16string, Rendered> rendered;
    doc.published.clear();
    std::string diagnostics = "[";
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
    {
        const cli::Paragraph& p = paragraphs[i];
        std::u16string text(p.text.view());
        std::string layout = layoutOf(p);
        Rendered r;
        // All three have to match: the text as the key, the findings by pointer, and the place and
        // switches as bytes. An answer fetched anew has a new pointer and leads to a new rendering
        // even when its findings are equal.
        if (const auto it = doc.rendered.find(text); it != doc.rendered.end() &&
                                                     it->second->source == doc.findings[i] &&
                                                     it->second->layout == layout)
            r = it->second;
        else
            r = render(doc, p, doc.findings[i], std::move(layout));
        if (!r->json.empty())
        {
            // The opening bracket is the first byte, so a size above 1 means that a paragraph was
            // already written and a comma is due.
            if (diagnostics.size() > 1)
                diagnostics += ',';
            diagnostics += r->json;
        }
        doc.published.push_back(r);
        // emplace leaves an existing entry alone, so of several paragraphs with the same text the
        // first one is remembered. The others lie at other places, do not match its layout, and
        // are rendered again each time.
        rendered.emplace(std::move(text), std::move(r));
    }
    diagnostics += ']';
    // Has to come before the erase below, which keeps the results whose text is in the new map.
    doc.rendered = std::move(rendered);
    doc.job.reset();
    doc.publishedVersion = doc.version;
    doc.everPublished = true;
    if (doc.progress)
        endProgress(doc);
    // Only the paragraphs of this version are kept; memory follows the document.
    std::erase_if(doc.results,
                  [&](const auto& entry) { return !doc.rendered.contains(entry.first); });

    sendDiagnostics(doc, diagnostics);
}

void LanguageServer::sendDiagnostics(const Document& doc, std::string_view diagnostics)
{
    sendNotification("textDocument/publishDiagnostics",
                     [&](Writer& w)
                     {
                         w.StartObject();
                         putKey(w, "uri");
                         putString(w, doc.uri);
                         putKey(w, "version");
                         w.Int64(doc.version);
                         putKey(w, "diagnostics");
                         // Copied into the message without being parsed, so the caller has to pass
                         // a complete and valid JSON array.
                         w.RawValue(diagnostics.data(), diagnostics.size(), rapidjson::kArrayType);
                         w.EndObject();
                     });
}

// Sends an empty list and forgets the published findings, so code actions find nothing to offer
// either. The rendered paragraphs stay for a later publish.
void LanguageServer::clearDiagnostics(Document& doc)
{
    doc.published.clear();
    doc.publishedVersion = doc.version;
    sendDiagnostics(doc, "[]");
}

void LanguageServer::proofreadAgain()
{
    // The component dropped what it derived from the old settings; so does the server.
    m_failureShown = false;
    // The switch and the locale are read again before the documents are scheduled, because
    // startCheck uses both.
    m_enabled = checkingEnabled();
    chooseLocale();
    for (auto& [uri, doc] : m_documents)
    {
        // The old answers belong to the old settings or language. The rendered paragraphs need no
        // clearing here, as the new answers come with new pointers and do not match them.
        doc.results.clear();
        if (!m_shutdown)
            schedule(doc, std::chrono::milliseconds(0));
    }
}

// ---- Progress ---------------------------------------------------------------------------

void LanguageServer::beginProgress(Document& doc)
{
    // The caller has to have set doc.progress. The request is written by hand because
    // sendNotification writes no id, and the client's answer is matched by this id in
    // handleResponse.
    Progress& p = *doc.progress;
    const std::uint64_t n = m_nextRequestId++;
    p.token = "velto-check-" + std::to_string(n);
    p.requestId = "velto-" + std::to_string(n);
    // The token may be used once the client has answered the create request.
    rapidjson::StringBuffer text;
    Writer w(text);
    w.StartObject();
    putKey(w, "jsonrpc");
    putString(w, std::string_view("2.0"));
    putKey(w, "id");
    putString(w, p.requestId);
    putKey(w, "method");
    putString(w, std::string_view("window/workDoneProgress/create"));
    putKey(w, "params");
    w.StartObject();
    putKey(w, "token");
    putString(w, p.token);
    w.EndObject();
    w.EndObject();
    m_writer.write({text.GetString(), text.GetSize()});
}

void LanguageServer::sendProgress(const Progress& progress, std::string_view kind,
                                  std::string_view title)
{
    sendNotification("$/progress",
                     [&](Writer& w)
                     {
                         w.StartObject();
                         putKey(w, "token");
                         putString(w, progress.token);
                         putKey(w, "value");
                         w.StartObject();
                         putKey(w, "kind");
                         putString(w, kind);
                         if (kind == "begin")
                         {
                             putKey(w, "title");
                             putString(w, std::string_view("Proofreading"));
                             putKey(w, "cancellable");
                             w.Bool(false);
                         }
                         if (kind != "end")
                         {
                             putKey(w, "percentage");
                             // Whole percent, rounded down: 7 of 40 gives 17. A total of 0 counts
                             // as complete, which avoids a division by zero.
                             w.Int(progress.total == 0
                                       ? 100
                                       : static_cast<int>(progress.done * 100 / progress.total));
                             putKey(w, "message");
                             putString(w, std::to_string(progress.done) + "/" +
                                              std::to_string(progress.total) + " paragraphs");
                         }
                         else if (!title.empty())
                         {
                             putKey(w, "message");
                             putString(w, title);
                         }
                         w.EndObject();
                         w.EndObject();
                     });
}

void LanguageServer::reportProgress(Document& doc)
{
    Progress& p = *doc.progress;
    if (!p.created || p.total == 0)
        return;
    const int percentage = static_cast<int>(p.done * 100 / p.total);
    // With 30 texts, one answer gives 3 percent and is not sent, the second gives 6 and is, the
    // third gives 10 and is not, and the fourth gives 13 and is. A long document so causes at most
    // a few dozen messages.
    if (percentage - p.reported < PROGRESS_STEP)
        return;
    p.reported = percentage;
    sendProgress(p, "report", {});
}

void LanguageServer::endProgress(Document& doc)
{
    Progress& p = *doc.progress;
    if (!p.created)
    {
        p.finished = true; // ended once the client has answered the create request
        return;
    }
    // Both counts are equal when the last answer came in. A cancelled check usually stops short of
    // the total, and the editor is told so.
    sendProgress(p, "end", p.done == p.total ? "done" : "cancelled");
    doc.progress.reset();
}

// ---- Code actions and commands ----------------------------------------------------------

void LanguageServer::codeAction(const Json& id, const Json& params)
{
    Document* doc = documentOf(params);
    const auto range = rangeAt(member(params, "range"));
    if (!range)
        throw InvalidParams("range is missing");
    std::vector<const PublishedFinding*> hits;
    // Findings of an older version sit at places that may have moved: no actions for them.
    if (doc && doc->publishedVersion == doc->version && !doc->due && !doc->job)
    {
        // Puts the two ends in order, as a selection may be sent backwards.
        const Position from = before(range->end, range->start) ? range->end : range->start;
        const Position to = before(range->end, range->start) ? range->start : range->end;
        // A finding counts when the range overlaps or just touches it. For a finding from 2:4 to
        // 2:9, a cursor at 2:9 is a hit and one at 2:10 is not.
        for (const auto& r : doc->published)
            for (const auto& f : r->findings)
                if (!before(to, f.start) && !before(f.end, from))
                    hits.push_back(&f);
    }
    sendResult(id,
               [&](Writer& w)
               {
                   w.StartArray();
                   for (const PublishedFinding* f : hits)
                   {
                       const auto putDiagnostics = [&]
                       {
                           putKey(w, "diagnostics");
                           w.StartArray();
                           putDiagnostic(w, *doc, *f);
                           w.EndArray();
                       };
                       const std::size_t n =
                           std::min(f->finding.suggestions.size(), MAX_SUGGESTION_ACTIONS);
                       for (std::size_t i = 0; i < n; ++i)
                       {
                           const auto& suggestion = f->finding.suggestions[i];
                           w.StartObject();
                           putKey(w, "title");
                           putString(w,
                                     "Replace with \u201C" + suggestion.toStdString() + "\u201D");
                           putKey(w, "kind");
                           putString(w, std::string_view("quickfix"));
                           putDiagnostics();
                           // The first suggestion is the one an editor may apply when the user
                           // asks for a fix without choosing.
                           if (i == 0)
                           {
                               putKey(w, "isPreferred");
                               w.Bool(true);
                           }
                           putKey(w, "edit");
                           w.StartObject();
                           putKey(w, "changes");
                           w.StartObject();
                           putKey(w, doc->uri);
                           w.StartArray();
                           w.StartObject();
                           putKey(w, "range");
                           putRange(w, f->start, f->end);
                           putKey(w, "newText");
                           putString(w, suggestion.view());
                           w.EndObject();
                           w.EndArray();
                           w.EndObject();
                           w.EndObject();
                           w.EndObject();
                       }
                       const auto putCommand = [&](std::string_view title, std::string_view command,
                                                   std::u16string_view argument)
                       {
                           w.StartObject();
                           putKey(w, "title");
                           putString(w, title);
                           putKey(w, "kind");
                           putString(w, std::string_view("quickfix"));
                           putDiagnostics();
                           putKey(w, "command");
                           w.StartObject();
                           putKey(w, "title");
                           putString(w, title);
                           putKey(w, "command");
                           putString(w, command);
                           putKey(w, "arguments");
                           w.StartArray();
                           putString(w, argument);
                           w.EndArray();
                           w.EndObject();
                           w.EndObject();
                       };
                       // The same size limit as in executeCommand, so a word is not offered that
                       // the command would refuse for its length.
                       if (f->finding.type == cli::FindingType::Spelling && !f->word.empty() &&
                           f->word.size() <= MAX_WORD_BYTES)
                           putCommand("Add \u201C" + f->word + "\u201D to the dictionary",
                                      ADD_WORD_COMMAND, OUString::fromUtf8(f->word).view());
                       if (!f->finding.rule.isEmpty())
                           putCommand("Ignore the rule " + f->finding.rule.toStdString(),
                                      IGNORE_RULE_COMMAND, f->finding.rule.view());
                   }
                   w.EndArray();
               });
}

// Runs one of the two announced commands. Bad arguments leave by an exception that handleFramed
// turns into the answer, so the result at the end is reached when the command worked.
void LanguageServer::executeCommand(const Json& id, const Json& params)
{
    const auto command = stringAt(params, "command");
    const Json* arguments = member(params, "arguments");
    if (!command)
        throw InvalidParams("command is missing");
    if (!arguments || !arguments->IsArray() || arguments->Size() != 1 ||
        !(*arguments)[0].IsString() || (*arguments)[0].GetStringLength() == 0)
        throw InvalidParams("the command takes one non-empty string");
    const std::string argument(view((*arguments)[0]));
    if (*command == IGNORE_RULE_COMMAND)
    {
        const OUString rule = OUString::fromUtf8(argument);
        m_component.proofreader->ignoreRule(rule, m_locale);
        // The component drops the rule's findings from its answers from now on; the paragraphs
        // that had such findings are checked again.
        for (auto& [uri, doc] : m_documents)
        {
            // Comparing the number of results before and after shows whether this document had
            // findings of the rule. Only then is it checked again, and paragraphs without such
            // findings are still answered from results.
            const auto held = doc.results.size();
            std::erase_if(doc.results,
                          [&](const auto& entry)
                          {
                              return std::any_of(entry.second->begin(), entry.second->end(),
                                                 [&](const cli::Finding& f)
                                                 { return f.rule == rule; });
                          });
            if (doc.results.size() != held)
                schedule(doc, std::chrono::milliseconds(0));
        }
    }
    else if (*command == ADD_WORD_COMMAND)
    {
        // addWord writes the word as one line of the file, and a line break inside it would make
        // two entries of it.
        if (argument.size() > MAX_WORD_BYTES ||
            argument.find_first_of("\r\n#") != std::string::npos)
            throw InvalidParams("not a word for the word list");
        if (!addWord(argument))
        {
            sendError(&id, INTERNAL_ERROR,
                      "cannot write the word list " + m_options.wordListFile + ": " +
                          std::strerror(errno));
            return;
        }
        // The results are kept, so for a document whose answers are all in, the check asks nothing
        // and publishes at once, rendered with the new filter. Documents not yet published meet
        // the new filter in their first publication.
        for (auto& [uri, doc] : m_documents)
            if (doc.everPublished)
                schedule(doc, std::chrono::milliseconds(0));
    }
    else
        throw InvalidParams("unknown command " + std::string(command->substr(0, MAX_WORD_BYTES)));
    sendResult(id, [](Writer& w) { w.Null(); });
}

// ---- The personal word list -------------------------------------------------------------

void LanguageServer::loadWords()
{
    try
    {
        if (!m_options.wordListFile.empty())
            m_words.addFile(m_options.wordListFile);
        for (const auto& file : m_options.wordFiles)
            m_words.addFile(file);
    }
    catch (const cli::SettingsProblem& e)
    {
        m_wordListProblem = e.what();
    }
    for (const auto& word : m_options.words)
        m_words.add(word);
    m_filter = cli::FindingFilter(m_words);
}

// Writes the word to the file first and takes it into memory only if that worked, so the running
// server does not know a word that would be gone after a restart. Returns false on failure.
bool LanguageServer::addWord(const std::string& word)
{
    if (m_options.wordListFile.empty())
    {
        // Without a configured file no system call fails, so errno is set here for the caller,
        // which puts its text into the error message.
        errno = ENOENT;
        return false;
    }
    std::error_code error;
    // The error is not looked at here. If the directory is missing, opening the file below fails
    // and the stream reports it.
    std::filesystem::create_directories(std::filesystem::path(m_options.wordListFile).parent_path(),
                                        error);
    // A last line without its line end gets one first, so the word is a line of its own.
    bool needsNewline = false;
    {
        std::ifstream in(m_options.wordListFile, std::ios::binary | std::ios::ate);
        // Opened at its end, the stream's position is the file's size. A missing or empty file has
        // no last byte to look at. A file that holds just "foo" ends in "o", so adding "bar" gives
        // "foo", a line end, and then "bar" on a line of its own.
        if (in && in.tellg() > 0)
        {
            in.seekg(-1, std::ios::end);
            needsNewline = in.get() != '\n';
        }
    }
    std::ofstream out(m_options.wordListFile, std::ios::binary | std::ios::app);
    if (needsNewline)
        out << '\n';
    out << word << '\n';
    // The stream buffers what is written, so an error such as a full disk may show only when the
    // buffer goes out. The test below would miss it without the flush.
    out.flush();
    if (!out)
        return false;
    m_words.add(word);
    m_filter = cli::FindingFilter(m_words);
    // Paragraphs rendered with the old filter may still show the word as a mistake, and nothing in
    // their layout or findings reveals that.
    forgetRendered();
    return true;
}
} // namespace

// Serves one session on the two descriptors and returns its exit status once the client has sent
// exit or the input has ended. The component has to stay alive for the whole call.
int runLanguageServer(const cli::Component& component, const LanguageServerOptions& options,
                      int input, int output)
{
    LanguageServer server(component, options, input, output);
    return server.run();
}
} // namespace velto::lsp
