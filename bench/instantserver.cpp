// A correction server that answers at once, for the whole-program memory figure: every check gets
// one spelling finding on the first character, so output grows with the input as it would.
// Prints its URL, then serves until standard input closes.
#include <benchserver.hpp>

#include <iostream>
#include <string>

int main()
{
    velto::bench::BenchServer::Options options;
    options.body =
        R"({"check-positions":[{"offset":0,"length":1,"type":"orth","errorcode":"SPELLING",)"
        R"("proposals":["a","b"]}]})";
    velto::bench::BenchServer server(options);
    std::cout << server.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    return 0;
}
