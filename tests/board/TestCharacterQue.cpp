/*
 * Tests the byte queue that one thread fills and another empties: its ring of 8192 places, its
 * bulk moves and its blocking waits. The first tests use a single thread and check the index
 * arithmetic. The later ones put a thread to sleep in waitForBytes or waitForSpace and make sure
 * it sleeps before they wake it, so that the wake-up itself is tested. FakeClock stands in for
 * time there, which lets the elapsed time be compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stop_token>
#include <thread>
#include <vector>

#include "board/CharacterQue.h"
#include "support/FakeClock.h"

// An empty take answers 0, the same as a stored zero byte, so a caller who must tell them apart
// has to look at count() first. It must not move the get index either.
TEST(CharacterQue, NewQueueIsEmptyAndAnEmptyTakeAnswersZero) {
    CharacterQue que;
    EXPECT_EQ(que.count(), 0);
    EXPECT_EQ(que.space(), CharacterQue::kSize);
    EXPECT_EQ(que.getChar(), 0);
    EXPECT_EQ(que.count(), 0);
    EXPECT_EQ(que.getIndex(), 0);
    EXPECT_EQ(que.putIndex(), 0);
}

TEST(CharacterQue, FullQueueRefusesAndKeepsItsContents) {
    CharacterQue que;
    // All kSize places can be filled, none is kept free, so the indices meet in a full queue as
    // they do in an empty one and cannot tell the two apart by themselves.
    for (int i = 0; i < CharacterQue::kSize; ++i)
        ASSERT_TRUE(que.putChar(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(que.space(), 0);
    // The refused byte must not overwrite the oldest one; the loop below would find 0xEE in its
    // place.
    EXPECT_FALSE(que.putChar(0xEE));
    EXPECT_EQ(que.count(), CharacterQue::kSize);
    for (int i = 0; i < CharacterQue::kSize; ++i)
        ASSERT_EQ(que.getChar(), static_cast<std::uint8_t>(i)) << i;
    EXPECT_EQ(que.count(), 0);
}

TEST(CharacterQue, IndicesWrapFrom8191ToZero) {
    CharacterQue que;
    // Each round moves both indices on by one and leaves the queue empty, so 8191 rounds bring
    // them to the last place.
    for (int i = 0; i < CharacterQue::kSize - 1; ++i) {
        que.putChar(1);
        que.getChar();
    }
    EXPECT_EQ(que.putIndex(), 8191);
    EXPECT_EQ(que.getIndex(), 8191);
    // 0x41 goes into place 8191 and 0x42 into place 0, which leaves the put index at 1. The first
    // take then wraps the get index to 0.
    que.putChar(0x41);
    que.putChar(0x42);
    EXPECT_EQ(que.putIndex(), 1);
    EXPECT_EQ(que.getChar(), 0x41);
    EXPECT_EQ(que.getIndex(), 0);
    EXPECT_EQ(que.getChar(), 0x42);
    // (putPoint - getPoint) mod 8192 is always the length.
    EXPECT_EQ(que.count(), 0);
}

TEST(CharacterQue, ClearResetsEveryIndexAndBulkOperationsRespectTheRoom) {
    CharacterQue que;
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(que.putChars(bytes, 3), 3);
    que.getChar();
    que.clear();
    EXPECT_EQ(que.count(), 0);
    EXPECT_EQ(que.getIndex(), 0);
    EXPECT_EQ(que.putIndex(), 0);

    // 8202 bytes are offered and 8192 accepted. The return value is how a caller learns that the
    // last ten are still his to send.
    std::vector<std::uint8_t> many(CharacterQue::kSize + 10, 7);
    EXPECT_EQ(que.putChars(many.data(), static_cast<int>(many.size())), CharacterQue::kSize);
    EXPECT_EQ(que.getChars(5).size(), 5);
    EXPECT_EQ(que.getChars(100000).size(), CharacterQue::kSize - 5);
}

TEST(CharacterQue, OneProducerAndOneConsumerPassEveryByteInOrder) {
    CharacterQue que;
    constexpr int total = 300000;
    // A full queue makes the producer wait for the consumer to take bytes, not spin.
    std::thread producer([&] {
        // 251 does not divide 8192, so losing or repeating a whole lap of the ring shifts the
        // pattern by 160 and is noticed. With 256 it would go unseen.
        for (int i = 0; i < total;) {
            if (que.putChar(static_cast<std::uint8_t>(i % 251))) {
                ++i;
                continue;
            }
            // An empty stop token can never ask for a stop, so only free space ends this wait. The
            // refused byte is then tried again, as `i` has not moved.
            que.waitForSpace({});
        }
    });
    int taken = 0;
    bool inOrder = true;
    while (taken < total) {
        if (!que.waitForBytes(std::chrono::milliseconds(100)))
            continue;
        for (const char c : que.getChars(CharacterQue::kSize)) {
            inOrder = inOrder && static_cast<std::uint8_t>(c) == taken % 251;
            ++taken;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(que.count(), 0);
}

TEST(CharacterQue, AWaitForBytesEndsOnTheirArrivalOrOnTheClock) {
    using namespace std::chrono_literals;
    CharacterQue que;
    {
        // On a standing clock only the bytes can end the wait.
        const FakeClock clock;
        std::promise<bool> answer;
        std::thread reader([&] { answer.set_value(que.waitForBytes(1s)); });
        // Without this the byte could arrive before the reader waits, and the test would pass
        // without any wake-up.
        ASSERT_TRUE(Clock::waitUntilAsleep(reader.get_id(), 10s));
        que.putChar(42);
        reader.join();
        EXPECT_TRUE(answer.get_future().get());
        EXPECT_EQ(clock.elapsed().count(), 0);
    }
    {
        // A byte already there: no sleep at all.
        const FakeClock clock(FakeClock::Mode::Jump);
        // The 42 from the block above is still queued, because waitForBytes takes nothing out;
        // hence the clear() before the next wait.
        EXPECT_TRUE(que.waitForBytes(1s));
        EXPECT_EQ(clock.elapsed().count(), 0);
        que.clear();
        // Nothing comes: the whole time passes on the clock, and only there.
        EXPECT_FALSE(que.waitForBytes(250ms));
        EXPECT_EQ(clock.elapsed(), 250ms);
    }
    // The time running out and a wake-up without bytes both end it empty-handed.
    for (const bool byClock : {true, false}) {
        // The clock stands until it is advanced, so in the second round wakeWaiters() alone must
        // end the wait. The reader has to return false then, not go back to sleep for the rest of
        // its second.
        const FakeClock clock;
        std::promise<bool> answer;
        std::thread reader([&] { answer.set_value(que.waitForBytes(1s)); });
        ASSERT_TRUE(Clock::waitUntilAsleep(reader.get_id(), 10s));
        if (byClock)
            clock.advance(1s);
        else
            que.wakeWaiters();
        reader.join();
        EXPECT_FALSE(answer.get_future().get());
    }
}

TEST(CharacterQue, AWaitForSpaceEndsOnATakeOrAStop) {
    using namespace std::chrono_literals;
    CharacterQue que;
    const std::vector<std::uint8_t> full(CharacterQue::kSize, 1);
    // No clock moves it: a jumping one passes this wait by.
    const FakeClock clock(FakeClock::Mode::Jump);
    for (const bool byStop : {false, true}) {
        // In the second round one place is free from the take before, so only one of the 8192
        // bytes offered goes in and the queue is full again.
        que.putChars(full.data(), static_cast<int>(full.size()));
        ASSERT_EQ(que.space(), 0);
        std::stop_source stop;
        std::atomic<bool> done{false};
        std::thread producer([&] {
            que.waitForSpace(stop.get_token());
            done = true;
        });
        ASSERT_TRUE(Clock::waitUntilAsleep(producer.get_id(), 10s));
        EXPECT_FALSE(done.load());
        if (byStop)
            stop.request_stop();
        else
            EXPECT_EQ(que.getChar(), 1);
        producer.join();
        EXPECT_TRUE(done.load());
        // A stop ends the wait without making room, so a producer must try its put again instead
        // of assuming that there is space.
        EXPECT_EQ(que.space(), byStop ? 0 : 1);
    }
    EXPECT_EQ(clock.elapsed().count(), 0);
}
