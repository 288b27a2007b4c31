// The lenient UTF-8 <-> UTF-16 conversions as tables, checked against ICU as an independent
// converter, and the host strings as keys of unordered containers.
#include <strings/ustring.hpp>

#include <casename.hpp>
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <unordered_map>

namespace
{
using namespace std::string_view_literals;

// Every escape in a failure message, so that a wrong replacement is readable.
std::string hex(std::string_view bytes)
{
    std::string out;
    // Room for two digits, the space and the terminating NUL.
    char buffer[4];
    for (const char c : bytes)
    {
        // Where char is signed, the byte C3 would be widened to a negative int and print as
        // FFFFFFC3, cut off by the buffer. The cast to unsigned char keeps it at C3.
        std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out;
}
std::string hex(std::u16string_view units)
{
    std::string out;
    // Four digits, the space and the terminating NUL.
    char buffer[6];
    for (const char16_t c : units)
    {
        std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// Well-formedness, written out independently of the code under test.
bool isValidUtf16(std::u16string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        // Valid pairs are skipped as a whole below, so a low surrogate met here has no high one
        // before it. DE00 D83D fails at its first unit.
        if (s[i] >= 0xDC00 && s[i] <= 0xDFFF)
            return false;
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF)
        {
            // The length is tested first, so a high surrogate at the end of the text is rejected
            // without reading past it.
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half. For D83D DE00 the index goes from 0 to 1 here and to 2 in
            // the loop header, so the low half is not mistaken for a lone one.
            ++i;
        }
    }
    return true;
}
// Asks ICU only for the length the result would have, with no buffer and a capacity of zero. Valid
// text then ends in a buffer overflow status, or in the not-terminated warning when the result is
// empty. Malformed input gives a different error, which none of the accepted states covers.
bool isValidUtf8(std::string_view s)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

// ICU's converters with U+FFFD as the substitute, as the reference answer.
std::u16string icuFromUtf8(std::string_view s)
{
    // A byte yields at most one UTF-16 unit, even if it is replaced by U+FFFD, and a four-byte
    // sequence yields two. The input size is therefore enough, plus one for the terminator ICU
    // writes.
    std::u16string out(s.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // Cuts off the unused tail, so that the comparison sees just the converted units.
    out.resize(length);
    return out;
}
std::string icuToUtf8(std::u16string_view s)
{
    // A unit needs at most three bytes: U+FFFF takes three, and so does the replacement for a lone
    // surrogate. A pair takes four bytes for two units. The extra byte is for the terminator.
    std::string out(3 * s.size() + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(length);
    return out;
}

// The views point at string literals, which live as long as the program, so copying a case is
// cheap and leaves nothing dangling.
struct Utf8Case
{
    const char* label;
    std::string_view utf8;
    std::u16string_view utf16;
};
void PrintTo(const Utf8Case& c, std::ostream* out)
{
    *out << c.label;
}

// One U+FFFD per maximal invalid subsequence: a lead byte with the continuation bytes that could
// still have completed it; a byte that can begin no sequence is one subsequence of its own.
const Utf8Case UTF8_CASES[] = {
    {"empty", ""sv, u""sv},
    {"ascii", "plain text"sv, u"plain text"sv},
    {"embedded NUL", "a\0b"sv, u"a\0b"sv},
    {"two-byte", "\xC3\xA9t\xC3\xA9"sv, u"\u00E9t\u00E9"sv},
    {"lowest two-byte", "\xC2\x80"sv, u"\u0080"sv},
    {"three-byte", "\xE2\x82\xAC"sv, u"\u20AC"sv},
    {"lowest three-byte", "\xE0\xA0\x80"sv, u"\u0800"sv},
    {"U+FFFF", "\xEF\xBF\xBF"sv, u"\uFFFF"sv},
    {"four-byte", "\xF0\x9F\x98\x80"sv, u"\U0001F600"sv},
    {"lowest four-byte", "\xF0\x90\x80\x80"sv, u"\U00010000"sv},
    {"highest code point", "\xF4\x8F\xBF\xBF"sv, u"\U0010FFFF"sv},
    {"lone continuation byte", "a\x80z"sv, u"a\uFFFDz"sv},
    {"two continuation bytes", "\xBF\x80"sv, u"\uFFFD\uFFFD"sv},
    {"invalid bytes FE FF", "\xFE\xFF"sv, u"\uFFFD\uFFFD"sv},
    {"overlong NUL", "\xC0\x80"sv, u"\uFFFD\uFFFD"sv},
    {"overlong two-byte C1", "\xC1\xBF"sv, u"\uFFFD\uFFFD"sv},
    {"overlong three-byte slash", "\xE0\x80\xAF"sv, u"\uFFFD\uFFFD\uFFFD"sv},
    {"overlong three-byte top", "\xE0\x9F\xBF"sv, u"\uFFFD\uFFFD\uFFFD"sv},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    {"encoded high surrogate", "\xED\xA0\x80"sv, u"\uFFFD\uFFFD\uFFFD"sv},
    {"encoded low surrogate", "\xED\xBF\xBF"sv, u"\uFFFD\uFFFD\uFFFD"sv},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"sv,
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    {"last before surrogates", "\xED\x9F\xBF"sv, u"\uD7FF"sv},
    {"above U+10FFFF with F4", "\xF4\x90\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    {"above U+10FFFF with F5", "\xF5\x80\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    {"five-byte form", "\xF8\x88\x80\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
    {"truncated two-byte at end", "a\xC3"sv, u"a\uFFFD"sv},
    {"truncated three-byte at end", "a\xE2\x82"sv, u"a\uFFFD"sv},
    {"truncated four-byte at end", "a\xF0\x9F\x98"sv, u"a\uFFFD"sv},
    {"lead byte alone at end", "a\xF0"sv, u"a\uFFFD"sv},
    {"truncated three-byte before ASCII", "\xE2\x82z"sv, u"\uFFFDz"sv},
    {"truncated four-byte before ASCII", "\xF0\x9F\x98z"sv, u"\uFFFDz"sv},
    {"truncated four-byte before a valid sequence", "\xF0\x9F\xC3\xA9"sv, u"\uFFFD\u00E9"sv},
    {"lead byte before a lead byte", "\xC3\xC3\xA9"sv, u"\uFFFD\u00E9"sv},
    {"error then valid", "\x80\xE2\x82\xAC"sv, u"\uFFFD\u20AC"sv},
    {"truncated between valid", "\xF0\x9F\x98\x80\xF0\x9F\x98\xF0\x9F\x98\x80"sv,
     u"\U0001F600\uFFFD\U0001F600"sv},
};

class Utf8ToUtf16 : public testing::TestWithParam<Utf8Case>
{
};

// The output is checked three ways: against the table, against a separate well-formedness check
// and against ICU. A wrong table entry therefore shows up as well as a wrong conversion.
TEST_P(Utf8ToUtf16, GivesExpectedUnitsAndValidStableOutput)
{
    const Utf8Case& c = GetParam();
    const std::u16string out = strings::utf8ToUtf16(c.utf8);
    EXPECT_EQ(out, c.utf16) << "input " << hex(c.utf8) << " gave " << hex(out);
    EXPECT_TRUE(isValidUtf16(out)) << hex(out);
    EXPECT_EQ(out, icuFromUtf8(c.utf8)) << "ICU disagrees on " << hex(c.utf8);
    // The output converts back and forth without further change.
    const std::string back = strings::utf16ToUtf8(out);
    EXPECT_TRUE(isValidUtf8(back)) << hex(back);
    // Replacements have to be stable. The byte 80 becomes U+FFFD, which is written as EF BF BD and
    // read back as U+FFFD, not as three new errors.
    EXPECT_EQ(strings::utf8ToUtf16(back), out);
    // The string class has to give the same result as the free function, replacements included.
    EXPECT_EQ(OUString::fromUtf8(c.utf8).view(), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ToUtf16, testing::ValuesIn(UTF8_CASES),
                         testsupport::LabelName());

struct Utf16Case
{
    const char* label;
    std::u16string_view utf16;
    std::string_view utf8;
};
void PrintTo(const Utf16Case& c, std::ostream* out)
{
    *out << c.label;
}

// Lone surrogates are expected to become EF BF BD, while valid pairs next to them survive. In D83D
// D83D DE00 the first unit has no partner and is replaced, and the other two form the pair F0 9F
// 98 80. The case before ASCII splits its literals because b is a hex digit and would otherwise be
// read as part of the escape.
const Utf16Case UTF16_CASES[] = {
    {"empty", u""sv, ""sv},
    {"ascii and NUL", u"a\0b"sv, "a\0b"sv},
    {"two-byte range", u"\u0080\u07FF"sv, "\xC2\x80\xDF\xBF"sv},
    {"three-byte range", u"\u0800\uFFFF"sv, "\xE0\xA0\x80\xEF\xBF\xBF"sv},
    {"surrogate pair", u"\U0001F600"sv, "\xF0\x9F\x98\x80"sv},
    {"highest code point", u"\U0010FFFF"sv, "\xF4\x8F\xBF\xBF"sv},
    {"high surrogate at end", u"a\xD83D"sv, "a\xEF\xBF\xBD"sv},
    {"high surrogate before ASCII",
     u"\xD83D"
     u"b"sv,
     "\xEF\xBF\xBD"
     "b"sv},
    {"lone low surrogate", u"a\xDE00z"sv, "a\xEF\xBF\xBDz"sv},
    {"reversed pair", u"\xDE00\xD83D"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"two highs then a low", u"\xD83D\xD83D\xDE00"sv, "\xEF\xBF\xBD\xF0\x9F\x98\x80"sv},
    {"pair then lone low", u"\xD83D\xDE00\xDE00"sv, "\xF0\x9F\x98\x80\xEF\xBF\xBD"sv},
};

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case>
{
};

TEST_P(Utf16ToUtf8, GivesExpectedBytesAndValidStableOutput)
{
    const Utf16Case& c = GetParam();
    const std::string out = strings::utf16ToUtf8(c.utf16);
    EXPECT_EQ(out, c.utf8) << "input " << hex(c.utf16) << " gave " << hex(out);
    EXPECT_TRUE(isValidUtf8(out)) << hex(out);
    EXPECT_EQ(out, icuToUtf8(c.utf16)) << "ICU disagrees on " << hex(c.utf16);
    // The round trip starts from the converted bytes, not from the input: a lone surrogate is
    // already lost by then, so the input itself could not be recovered.
    EXPECT_EQ(strings::utf16ToUtf8(strings::utf8ToUtf16(out)), out);
    EXPECT_EQ(OUString(c.utf16).toUtf8().view(), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16ToUtf8, testing::ValuesIn(UTF16_CASES),
                         testsupport::LabelName());

// Random byte and unit strings biased towards the interesting values, against ICU.
TEST(UtfConversion, RandomInputAgreesWithIcuAndStaysValid)
{
    // The fixed seed gives the same inputs in every run, so a failure can be repeated. The values
    // are reduced with % rather than a standard distribution, whose results may differ between
    // libraries.
    std::mt19937 random(20240611);
    // Random bytes from the full range would seldom form near-valid sequences. These sit at the
    // borders of the rules: after E0 the next byte must be at least A0, after ED at most 9F, after
    // F0 at least 90 and after F4 at most 8F.
    const unsigned char bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                   0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                   0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFF};
    // Both ends of the two surrogate ranges are here, with their neighbours D7FF and E000, so
    // pairs, lone halves and reversed halves turn up often.
    const char16_t units[] = {0x0041, 0x0000, 0x00E9, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    for (int round = 0; round < 20000; ++round)
    {
        // Lengths run from 0 to 11 bytes, so empty input is covered and sequences are often cut
        // off at the end.
        std::string in8(random() % 12, '\0');
        for (auto& b : in8)
            b = static_cast<char>(bytes[random() % std::size(bytes)]);
        const std::u16string out16 = strings::utf8ToUtf16(in8);
        // ASSERT ends the test at the first mismatch; otherwise one defect could fill the log with
        // thousands of reports.
        ASSERT_EQ(out16, icuFromUtf8(in8)) << hex(in8);
        ASSERT_TRUE(isValidUtf16(out16)) << hex(in8);

        std::u16string in16(random() % 8, u'\0');
        for (auto& u : in16)
            u = units[random() % std::size(units)];
        const std::string out8 = strings::utf16ToUtf8(in16);
        ASSERT_EQ(out8, icuToUtf8(in16)) << hex(in16);
        ASSERT_TRUE(isValidUtf8(out8)) << hex(in16);
    }
}

TEST(OUString, CopiesShareOneBufferAndCompareByContent)
{
    // The literal is split because e is a hex digit: written in one piece, the escape would
    // swallow it and no longer denote the byte 9F.
    const OUString a = OUString::fromUtf8("Stra\xC3\x9F"
                                          "e");
    const OUString b = a;
    // Equal addresses show that the copy shares the buffer instead of duplicating it.
    EXPECT_EQ(a.getStr(), b.getStr());
    EXPECT_EQ(a, u"Stra\u00DFe"_ustr);
    // Length counts UTF-16 units: the sharp s is one unit but two bytes, so this is 6 although the
    // UTF-8 form has 7 bytes.
    EXPECT_EQ(a.getLength(), 6);
    EXPECT_EQ(a.toUtf8(), "Stra\xC3\x9F"
                          "e"_ostr);
    EXPECT_TRUE(OUString().isEmpty());
    // An empty string still hands out a readable, terminated buffer, not a null pointer.
    EXPECT_EQ(*OUString().getStr(), u'\0');
}

TEST(OString, HashKeysUnorderedMapsByContent)
{
    // Keys are stored from strings built at run time and looked up through literals, and the other
    // way round, so a hash of the buffer address would fail here.
    std::unordered_map<OString, int> byBytes;
    byBytes[OString(std::string("key-") + "one")] = 1;
    byBytes["key-two"_ostr] = 2;
    // Hash and comparison must cover the full length. If they stopped at the NUL, this key would
    // be found under "a", which the count below rules out.
    byBytes[OString("a\0b"sv)] = 3;
    EXPECT_EQ(byBytes.at("key-one"_ostr), 1);
    EXPECT_EQ(byBytes.at(OString(std::string("key-two"))), 2);
    EXPECT_EQ(byBytes.at(OString("a\0b"sv)), 3);
    EXPECT_EQ(byBytes.count("a"_ostr), 0u);
    // The lookup uses count because operator[] would insert the missing key.
    EXPECT_EQ(byBytes.count(OString()), 0u);
    EXPECT_EQ(OString("same").hashCode(), OString(std::string("sa") + "me").hashCode());

    // The explicit functor is tested beside the default hash that the other maps use.
    std::unordered_map<OString, int, strings::OStringHash> withFunctor{{"x"_ostr, 7}};
    EXPECT_EQ(withFunctor.at(OString(std::string(1, 'x'))), 7);
    std::unordered_map<OUString, int> byText{{u"\u00E9"_ustr, 9}};
    // The key comes from a UTF-16 literal and the lookup from converted UTF-8, yet both must hash
    // and compare alike.
    EXPECT_EQ(byText.at(OUString::fromUtf8("\xC3\xA9")), 9);
}
} // namespace
