// Fuzzes the probe's list reading VeltoChecker::readNames. The first byte picks the key (even:
// "name", as for /propset; odd: none, as for /dictionaries); the rest is the answer body.
#include "fuzzcheck.hpp"

#include <veltochecker.hpp>

#include <comphelper/fuzzing.hpp>
#include <linguistic/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    comphelper::setFuzzing(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* key = (data[0] & 1) ? nullptr : "name";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto names = lingucomponent::correctionserver::VeltoChecker::readNames(body, key);

    const auto tree = linguistic::http::parseJson(body);
    FUZZ_CHECK(names.size() <= (tree ? tree->size() : 0));
    for (const auto& name : names)
        FUZZ_CHECK(!name.isEmpty());
    return 0;
}
