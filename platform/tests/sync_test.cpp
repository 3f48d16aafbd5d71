/*
 * Tests the two critical sections. The reentrant one stays held while its owning thread has
 * entered it more often than it has left. The plain one keeps concurrent increments from being
 * lost. OtherThreadCanEnter probes from a fresh thread with TryEnter and leaves at once on
 * success, so a probe never keeps the section.
 */
#include "platform/sync.h"

#include <thread>

#include <gtest/gtest.h>

namespace findlark {
namespace {

// Whether another thread could enter the section now.
template <class TSection>
bool OtherThreadCanEnter(TSection& section) {
    bool entered = false;
    // Joined before returning, so entered is read only after the probe thread has written it.
    std::thread([&] {
        entered = section.TryEnter();
        if (entered)
            section.Leave();
    }).join();
    return entered;
}

TEST(Sync, ReentrantSectionIsHeldUntilLeftAsOftenAsEntered) {
    TReentrantCriticalSection section;
    {
        TSectionGuard outer(section);
        {
            TSectionGuard inner(section);  // the same thread enters again
            // The owner may enter a third time; the Leave that follows brings the count back to
            // two.
            EXPECT_TRUE(section.TryEnter());
            section.Leave();
            EXPECT_FALSE(OtherThreadCanEnter(section));
        }
        // Still held once, by the outer guard.
        EXPECT_FALSE(OtherThreadCanEnter(section));
    }
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(Sync, PlainSectionExcludesOtherThreads) {
    TCriticalSection section;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                TSectionGuard guard(section);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads × 1000 increments give 4000 only if no increment was lost.
    EXPECT_EQ(counter, 4000);
    section.Enter();
    EXPECT_FALSE(OtherThreadCanEnter(section));
    section.Leave();
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

}  // namespace
}  // namespace findlark
