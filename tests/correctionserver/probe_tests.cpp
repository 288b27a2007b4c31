// The capability probe: which requests it makes and the names it reads.
#include "veltofixture.hpp"

#include <casename.hpp>

using namespace testsupport;

namespace
{
// Runs the checker's capability probe against a loopback server with prepared replies. The probe
// asks for the version, the property sets and the dictionaries in that order, and each step
// depends on how the one before went. A test registers replies, asks the checker for its
// properties, then compares both the names returned and the requests the server recorded. The
// helpers reduce those two sides to plain strings, and the fixture supplies the checker, the
// server and the settings.
std::vector<std::string> paths(const LoopbackServer& server)
{
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.path);
    return out;
}

// The property must hold a sequence of strings, which is true of the second and third property of
// a full probe. Names come back as UTF-8, so the expected values are written as bytes.
std::vector<std::string> names(const xoa::beans::PropertyValue& property)
{
    std::vector<std::string> out;
    for (const auto& name : property.Value.get<xoa::uno::Sequence<OUString>>())
        out.push_back(name.toStdString());
    return out;
}

struct ProbeCase
{
    const char* label;
    // A reply left as {} in a row belongs to a request that the row expects not to be made.
    Reply version, propset, dictionaries;
    bool reachable;
    std::vector<std::string> propertySets, dictionaryNames, requested;
};

// GoogleTest finds this by its name and parameter type and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* out)
{
    *out << c.label;
}

class Probe : public VeltoTest, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(Probe, AsksInTurnAndStopsEarly)
{
    const auto& c = GetParam();
    server.on("GET", "/version", c.version);
    server.on("GET", "/propset", c.propset);
    server.on("GET", "/dictionaries", c.dictionaries);

    const auto properties = checker->getPropertyValues();
    // A fatal check, because the lines below index three elements.
    ASSERT_EQ(properties.getLength(), 3);
    EXPECT_EQ(properties[0].Name, u"IsReachable");
    EXPECT_EQ(properties[0].Value, xoa::uno::Any(c.reachable));
    EXPECT_EQ(properties[1].Name, u"PropertySets");
    EXPECT_EQ(names(properties[1]), c.propertySets);
    EXPECT_EQ(properties[2].Name, u"Dictionaries");
    EXPECT_EQ(names(properties[2]), c.dictionaryNames);
    for (const auto& p : properties)
    {
        EXPECT_EQ(p.Handle, 0);
        EXPECT_EQ(p.State, xoa::beans::PropertyState::DIRECT_VALUE);
    }
    // Compares order and number as well as the paths, so a repeated request or one made after an
    // early stop fails here.
    EXPECT_EQ(paths(server), c.requested);
}

const Reply OK_VERSION{200, R"({"version":"1"})"};
const Reply FAIL{500, "oops"};
const Reply PROPSET{200, R"([{"name":"p"}])"};
const Reply DICTIONARIES{200, R"(["d"])"};
const std::vector<std::string> ALL = {"GET /version", "GET /propset", "GET /dictionaries"};

// Each probe request may take 5 seconds, half the 10 of other requests: an answer that comes
// after 7.5 seconds is too late for it (and would be in time for any other request).
constexpr std::chrono::milliseconds PAST_THE_PROBE_LIMIT{7500};
// Works on its own copy, so the shared constants stay free of the delay for the other rows.
Reply late(Reply reply)
{
    reply.delay = PAST_THE_PROBE_LIMIT;
    return reply;
}

// A failed or late version ends the probe as unreachable, while any 2xx counts, even 204 without a
// body. A failed or late propset stops before the dictionaries but stays reachable. A propset that
// arrives but is not JSON merely gives no names, and the probe goes on, so "x" is still read. In
// NamesFiltered the missing, empty and non-string names drop out and leave a and b. If the root is
// an object, its member values are read like array items.
INSTANTIATE_TEST_SUITE_P(
    Roads, Probe,
    ::testing::Values(
        ProbeCase{"VersionFails", FAIL, {}, {}, false, {}, {}, {"GET /version"}},
        ProbeCase{
            "VersionAnyTwoHundred", {204, ""}, PROPSET, DICTIONARIES, true, {"p"}, {"d"}, ALL},
        ProbeCase{"VersionLate", late(OK_VERSION), {}, {}, false, {}, {}, {"GET /version"}},
        ProbeCase{"PropsetLate",
                  OK_VERSION,
                  late(PROPSET),
                  DICTIONARIES,
                  true,
                  {},
                  {},
                  {"GET /version", "GET /propset"}},
        ProbeCase{
            "DictionariesLate", OK_VERSION, PROPSET, late(DICTIONARIES), true, {"p"}, {}, ALL},
        ProbeCase{"PropsetFails",
                  OK_VERSION,
                  FAIL,
                  {200, R"(["x"])"},
                  true,
                  {},
                  {},
                  {"GET /version", "GET /propset"}},
        ProbeCase{"PropsetNotJson",
                  OK_VERSION,
                  {200, "not json"},
                  {200, R"(["x"])"},
                  true,
                  {},
                  {"x"},
                  ALL},
        ProbeCase{
            "DictionariesFail", OK_VERSION, {200, R"([{"name":"p"}])"}, FAIL, true, {"p"}, {}, ALL},
        ProbeCase{
            "NamesFiltered",
            OK_VERSION,
            {200,
             R"([{"name":"a"},{"other":"z"},{"name":""},{"name":{"n":"q"}},{"name":"b"},"s"])"},
            {200, R"(["x","","y",{"k":"v"},["w"]])"},
            true,
            {"a", "b"},
            {"x", "y"},
            ALL},
        ProbeCase{"ObjectsAsDictionaries",
                  OK_VERSION,
                  {200, "[]"},
                  {200, R"([{"a":"b"},{"c":"d"}])"},
                  true,
                  {},
                  {},
                  ALL},
        ProbeCase{"ObjectRootTakesMemberValues",
                  OK_VERSION,
                  {200, R"({"one":{"name":"n1"},"two":{"name":"n2"}})"},
                  {200, R"({"a":"x","b":"y"})"},
                  true,
                  {"n1", "n2"},
                  {"x", "y"},
                  ALL},
        ProbeCase{"NonAsciiNames",
                  OK_VERSION,
                  {200, R"([{"name":"K\u00e4se"}])"},
                  {200, R"(["\u00e9t\u00e9"])"},
                  true,
                  {"K\xc3\xa4se"},
                  {"\xc3\xa9t\xc3\xa9"},
                  ALL}),
    LabelName());

TEST_F(VeltoTest, ProbeWithoutBaseUrlAsksNothing)
{
    // Enabled needs a base URL, so the probe itself is asked directly here.
    setSetting(u"BaseURL", xoa::uno::Any(OUString()));
    // The first property is reachability, so false here means the probe gave up without a request.
    const auto properties = checker->probe();
    EXPECT_EQ(properties[0].Value, xoa::uno::Any(false));
    EXPECT_TRUE(names(properties[1]).empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VeltoTest, DisabledCheckerMakesNoProbeRequest)
{
    setSetting(u"IsEnabled", xoa::uno::Any(false));
    const auto properties = checker->getPropertyValues();
    // A disabled checker answers with a single property instead of the three of a full probe, so
    // callers must not index further without looking at the length.
    ASSERT_EQ(properties.getLength(), 1);
    EXPECT_EQ(properties[0].Value, xoa::uno::Any(false));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VeltoTest, ProbeRequestsCarryTheHeaderLines)
{
    // The access_token line expected below comes from this setting.
    setSetting(u"ApiKey", xoa::uno::Any(u"k"_ustr));
    server.on("GET", "/version", OK_VERSION);
    server.on("GET", "/propset", PROPSET);
    server.on("GET", "/dictionaries", DICTIONARIES);
    checker->getPropertyValues();
    const auto requests = server.requests();
    // Checked first, because with no requests the loop below would pass without comparing
    // anything.
    ASSERT_EQ(requests.size(), ALL.size());
    for (const auto& request : requests)
        EXPECT_EQ(ourHeaders(request),
                  (std::vector<std::string>{"Cache-Control: no-cache", "Accept: application/json",
                                            "access_token: k"}))
            << request.path;
}

// The certificate is self-signed: only a probe that does not check it gets through.
TEST_F(VeltoTest, ProbeFollowsTheCertificateSetting)
{
    const auto certificate = TestCertificate::make();
    LoopbackServer tls(
        {.tls = true, .certFile = certificate.certFile, .keyFile = certificate.keyFile});
    tls.on("GET", "/version", OK_VERSION);
    tls.on("GET", "/propset", PROPSET);
    tls.on("GET", "/dictionaries", DICTIONARIES);
    // Points the checker away from the fixture's own server; the later calls read this address.
    setSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(tls.url())));

    setSetting(u"SSLCertVerify", xoa::uno::Any(true));
    const auto refused = checker->getPropertyValues();
    EXPECT_EQ(refused[0].Value, xoa::uno::Any(false));
    // The handshake fails before any HTTP is sent, so the server has no request to record.
    EXPECT_TRUE(tls.requests().empty());

    // The same checker succeeds after nothing but this setting has changed, so the setting is read
    // again for each probe and the earlier refusal is not remembered.
    setSetting(u"SSLCertVerify", xoa::uno::Any(false));
    const auto properties = checker->getPropertyValues();
    EXPECT_EQ(properties[0].Value, xoa::uno::Any(true));
    EXPECT_EQ(names(properties[1]), std::vector<std::string>{"p"});
    EXPECT_EQ(names(properties[2]), std::vector<std::string>{"d"});
}
} // namespace
