#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "board/CharacterQue.h"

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
    for (int i = 0; i < CharacterQue::kSize; ++i)
        ASSERT_TRUE(que.putChar(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(que.space(), 0);
    EXPECT_FALSE(que.putChar(0xEE));
    EXPECT_EQ(que.count(), CharacterQue::kSize);
    for (int i = 0; i < CharacterQue::kSize; ++i)
        ASSERT_EQ(que.getChar(), static_cast<std::uint8_t>(i)) << i;
    EXPECT_EQ(que.count(), 0);
}

TEST(CharacterQue, IndicesWrapFrom8191ToZero) {
    CharacterQue que;
    for (int i = 0; i < CharacterQue::kSize - 1; ++i) {
        que.putChar(1);
        que.getChar();
    }
    EXPECT_EQ(que.putIndex(), 8191);
    EXPECT_EQ(que.getIndex(), 8191);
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

    std::vector<std::uint8_t> many(CharacterQue::kSize + 10, 7);
    EXPECT_EQ(que.putChars(many.data(), static_cast<int>(many.size())), CharacterQue::kSize);
    EXPECT_EQ(que.getChars(5).size(), 5);
    EXPECT_EQ(que.getChars(100000).size(), CharacterQue::kSize - 5);
}

TEST(CharacterQue, OneProducerAndOneConsumerPassEveryByteInOrder) {
    CharacterQue que;
    constexpr int total = 300000;
    // A full queue makes the producer wait for the consumer to take bytes, not spin.
    std::mutex roomMutex;
    std::condition_variable roomMade;
    std::thread producer([&] {
        for (int i = 0; i < total;) {
            if (que.putChar(static_cast<std::uint8_t>(i % 251))) {
                ++i;
                continue;
            }
            std::unique_lock lock(roomMutex);
            roomMade.wait(lock, [&] { return que.space() > 0; });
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
        { std::lock_guard lock(roomMutex); }
        roomMade.notify_one();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(que.count(), 0);
}
