// The "serve until signalled" loop shared by velto-server and `velto serve`.
#include <veltoserver/serve.hpp>

#include <csignal>
#include <exception>
#include <iostream>
#include <pthread.h>

namespace veltoserver
{
int serveUntilSignalled(ServerOptions options, std::string_view program)
{
    // The server's threads inherit the blocked signals, so only sigwait below receives them and
    // no handler runs in the middle of anything.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string where = options.host + ':' + std::to_string(options.port);
    try
    {
        ReferenceServer server(std::move(options));
        server.start();
        std::cout << server.url() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    }
    catch (const std::exception& e)
    {
        std::cerr << program << ": cannot start the reference server on " << where << ": "
                  << e.what() << '\n';
        return SERVE_START_FAILED;
    }
    return SERVE_STOPPED;
}
} // namespace veltoserver
