// Sequence<T>: copies share their elements until one of them is written.
#include <comphelper/propertyvalue.hpp>
#include <xoa/uno.hpp>

#include <gtest/gtest.h>

namespace
{
using xoa::uno::Sequence;

TEST(Sequence, CopySharesUntilWritten)
{
    const Sequence<OUString> original{u"a"_ustr, u"b"_ustr};
    Sequence<OUString> copy = original;
    EXPECT_TRUE(copy.sharesWith(original));
    EXPECT_EQ(copy.getConstArray(), original.getConstArray());

    // getArray gives write access, so it is the point where the copy gets its own elements.
    // getConstArray, used above, leaves the sharing intact.
    copy.getArray()[0] = u"changed"_ustr;
    EXPECT_FALSE(copy.sharesWith(original));
    EXPECT_EQ(original[0], u"a"_ustr);
    EXPECT_EQ(copy[0], u"changed"_ustr);
    EXPECT_EQ(copy[1], u"b"_ustr);
}

// The reverse direction: the sequence that was there first is written, and the later copy must
// keep 1, 2, 3.
TEST(Sequence, WritingTheOriginalLeavesTheCopy)
{
    Sequence<std::int32_t> original{1, 2, 3};
    const Sequence<std::int32_t> copy = original;
    original.getArray()[2] = 30;
    EXPECT_EQ(copy.toVector(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(original.toVector(), (std::vector<std::int32_t>{1, 2, 30}));
}

TEST(Sequence, UnsharedWriteKeepsItsElements)
{
    Sequence<std::int32_t> only{1, 2};
    const std::int32_t* before = only.getConstArray();
    only.getArray()[0] = 5;
    // An unchanged address shows that a sole owner writes in place, without a needless copy.
    EXPECT_EQ(only.getConstArray(), before);
    EXPECT_EQ(only[0], 5);
}

TEST(Sequence, ReallocOfASharedCopyLeavesTheOther)
{
    const Sequence<OUString> original{u"a"_ustr, u"b"_ustr};
    Sequence<OUString> grown = original;
    // Growing keeps the old elements and fills up with default ones, so the result is a, b, an
    // empty string and, after the write below, d.
    grown.realloc(4);
    grown.getArray()[3] = u"d"_ustr;
    EXPECT_EQ(original.getLength(), 2);
    ASSERT_EQ(grown.getLength(), 4);
    EXPECT_EQ(grown[1], u"b"_ustr);
    EXPECT_TRUE(grown[2].isEmpty());
    EXPECT_EQ(grown[3], u"d"_ustr);

    Sequence<OUString> shrunk = original;
    shrunk.realloc(1);
    EXPECT_EQ(shrunk.getLength(), 1);
    EXPECT_EQ(original.getLength(), 2);

    Sequence<std::int32_t> empty;
    // New numbers start at zero rather than with undefined content.
    empty.realloc(2);
    EXPECT_EQ(empty.toVector(), (std::vector<std::int32_t>{0, 0}));
    // A negative length is treated as zero and leaves the sequence empty.
    empty.realloc(-1);
    EXPECT_FALSE(empty.hasElements());
}

TEST(Sequence, EqualityComparesElements)
{
    EXPECT_EQ((Sequence<std::int32_t>{1, 2}), (Sequence<std::int32_t>{1, 2}));
    EXPECT_NE((Sequence<std::int32_t>{1, 2}), (Sequence<std::int32_t>{1}));
    // A default-constructed sequence and one of explicit length zero must be equal.
    EXPECT_EQ(Sequence<std::int32_t>(), Sequence<std::int32_t>(0));
}

TEST(Sequence, ConcatKeepsOrderInANewSequence)
{
    const Sequence<std::int32_t> first{1, 2};
    const Sequence<std::int32_t> all =
        comphelper::concatSequences(first, Sequence<std::int32_t>{3}, Sequence<std::int32_t>());
    EXPECT_EQ(all.toVector(), (std::vector<std::int32_t>{1, 2, 3}));
    // Writing to the result can therefore not affect the first argument.
    EXPECT_FALSE(all.sharesWith(first));
}
} // namespace
