// Interface queries, object identity, reference counting and weak links of WeakImplHelper objects.
#include "probeobjects.hpp"

#include <gtest/gtest.h>

namespace
{
using namespace velto::test;
using xu::Reference;
using xu::UNO_QUERY;

// Identity cannot rest on comparing interface pointers, since one object has several. Both sides
// are taken to XInterface, which must give the same address whichever interface the query starts
// from.
TEST(Identity, TwoInterfacesOfOneObjectAreTheSameObject)
{
    const Reference<xl2::XProofreader> checker(new ProbeChecker);
    const Reference<xl::XServiceInfo> info(checker, UNO_QUERY);
    ASSERT_TRUE(info.is());
    // The two references point at different subobjects, yet name one object.
    EXPECT_NE(static_cast<void*>(checker.get()), static_cast<void*>(info.get()));
    EXPECT_TRUE(checker == info);
    EXPECT_TRUE(info == checker);
    EXPECT_TRUE(xu::isSameObject(checker.get(), info.get()));
    EXPECT_EQ(Reference<xu::XInterface>(checker, UNO_QUERY).get(),
              Reference<xu::XInterface>(info, UNO_QUERY).get());

    const Reference<xl::XServiceInfo> other(new ProbeChecker);
    EXPECT_FALSE(checker == other);
    EXPECT_FALSE(info == other);
    // A live object differs from an empty reference, and an empty reference equals nullptr.
    EXPECT_FALSE(checker == Reference<xl::XServiceInfo>());
    EXPECT_TRUE(Reference<xl::XServiceInfo>() == nullptr);
}

// Comparison needs a query, and this object answers queries by throwing. The exception must not
// leave the comparison, which reports "different" in either order. An explicit query is another
// matter: there the exception reaches the caller.
TEST(Identity, ThrowingQueryCountsAsDifferent)
{
    const Reference<xu::XInterface> broken(new ThrowingObject);
    const Reference<xl2::XProofreader> checker(new ProbeChecker);
    EXPECT_FALSE(broken == checker);
    EXPECT_FALSE(checker == broken);
    EXPECT_FALSE(xu::isSameObject(broken.get(), checker.get()));
    EXPECT_TRUE(broken == broken); // the same pointer needs no query
    EXPECT_THROW((Reference<xl::XServiceInfo>(broken, UNO_QUERY)), xu::RuntimeException);
}

TEST(QueryInterface, ReachesBaseInterfacesAndXInterface)
{
    const Reference<xl2::XProofreader> checker(new ProbeChecker);
    // XSupportedLocales is not in the interface list of ProbeChecker; it is reached as a base of
    // XProofreader.
    const Reference<xl2::XSupportedLocales> locales(checker, UNO_QUERY);
    ASSERT_TRUE(locales.is());
    // The probe compares the language alone, so a locale without a country still matches.
    EXPECT_TRUE(locales->hasLocale(xl::Locale{u"de"_ustr, {}, {}}));
    EXPECT_TRUE(locales == checker);

    // Two levels down: XEventListener through XChangesListener.
    const Reference<xl::XEventListener> listener(checker, UNO_QUERY);
    EXPECT_TRUE(listener.is());
    EXPECT_TRUE(listener == checker);
    EXPECT_TRUE((Reference<xoa::util::XChangesListener>(listener, UNO_QUERY).is()));
    EXPECT_TRUE((Reference<xu::XInterface>(checker, UNO_QUERY).is()));

    // An interface it does not implement.
    EXPECT_FALSE((Reference<xl2::XLinguServiceEventBroadcaster>(checker, UNO_QUERY).is()));
    // The message is examined too, so the exception is caught by hand instead of with
    // EXPECT_THROW. It has to contain the full name of the requested interface.
    try
    {
        const Reference<xl2::XLinguServiceEventBroadcaster> none(checker, xu::UNO_QUERY_THROW);
        ADD_FAILURE() << "query did not throw";
    }
    catch (const xu::RuntimeException& e)
    {
        EXPECT_NE(
            std::string(e.what()).find("com.vix.orel.linguistic2.XLinguServiceEventBroadcaster"),
            std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(cppu::supportsService(Reference<xl::XServiceInfo>(checker, UNO_QUERY).get(),
                                      u"velto.test.Probe"_ustr));
    // Service names are case-sensitive: Probe is supported, probe is not.
    EXPECT_FALSE(cppu::supportsService(Reference<xl::XServiceInfo>(checker, UNO_QUERY).get(),
                                       u"velto.test.probe"_ustr));
}

TEST(RefCount, ObjectDiesExactlyWithItsLastReference)
{
    std::atomic<int> destroyed{0};
    // The raw pointer does not count as a reference. It is there to read the count and may be used
    // only while some reference keeps the object alive.
    auto* raw = new ProbeChecker(&destroyed);
    {
        Reference<xl2::XProofreader> first(raw);
        EXPECT_EQ(raw->refCount(), 1u);
        {
            const Reference<xl::XServiceInfo> queried(first, UNO_QUERY);
            const xu::Any held(first);
            Reference<xl2::XProofreader> copy = first;
            Reference<xl2::XProofreader> moved = std::move(copy);
            // The four are first, queried, held and moved. The move took over the reference of
            // copy, so it added none.
            EXPECT_EQ(raw->refCount(), 4u);
            // This leaves three references, so the object must survive the loss of the one that
            // first owned it.
            first.clear();
            EXPECT_EQ(destroyed.load(), 0);
            EXPECT_EQ(moved->isSpellChecker(), false);
        }
        // The end of the inner block released moved, held and queried. As first is already empty,
        // the count reached zero there.
        EXPECT_EQ(destroyed.load(), 1);
    }
    // The destructor of the emptied first must not release the object a second time.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(WeakReference, YieldsTheObjectWhileItLivesAndEmptyAfter)
{
    std::atomic<int> destroyed{0};
    Reference<xl2::XProofreader> checker(new ProbeChecker(&destroyed));
    // The weak link must not add to the count, or clearing checker below would not destroy the
    // object.
    const cppu::WeakReferenceHelper weak(checker);
    {
        // The strong reference obtained here gets its own block; if it lived on, checker would not
        // be the last reference when it is cleared.
        const Reference<xu::XInterface> strong = weak.get();
        ASSERT_TRUE(strong.is());
        EXPECT_TRUE(strong == checker);
    }
    checker.clear();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(weak.get().is());
    EXPECT_FALSE(cppu::WeakReferenceHelper().get().is());
}

TEST(WeakReference, TakenOrReadInTheDestructorIsEmptyAndNeverResurrects)
{
    std::atomic<int> destroyed{0};
    // Both flags start as true, so a false at the end proves that the callback ran and found the
    // links empty.
    bool earlierSeen = true;
    bool takenSeen = true;
    // The link is created before the object because the callback captures it, and is filled after
    // construction, when there is a reference to link to. It is declared outside the block so that
    // it outlives the object.
    auto earlier = std::make_shared<cppu::WeakReferenceHelper>();
    {
        Reference<xl2::XProofreader> checker(new ProbeChecker(
            &destroyed,
            [&](ProbeChecker& self)
            {
                earlierSeen = earlier->get().is();
                // A reference to itself taken and dropped in the destructor must not destroy it
                // again.
                const Reference<xu::XInterface> selfRef(static_cast<xl::XServiceInfo*>(&self));
                const cppu::WeakReferenceHelper taken(selfRef);
                takenSeen = taken.get().is();
                // The count has already dropped to zero, so an attempt to take a new reference
                // must fail instead of handing out an object that is being destroyed.
                EXPECT_FALSE(self.tryAcquire().is());
            }));
        *earlier = cppu::WeakReferenceHelper(checker);
    }
    // Exactly one destruction: releasing selfRef inside the destructor must not start another.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(earlierSeen);
    EXPECT_FALSE(takenSeen);
    EXPECT_FALSE(earlier->get().is());
}
} // namespace
