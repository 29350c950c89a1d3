// The write-behind queue: pieces reach the sink whole and in order although the producer
// reuses its buffer at once, a failing sink stops the producer with the sink's own error, and
// an abandoned queue drops what it holds.
#include "util/WriteBehind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using kodrun::WriteBehind;

TEST(WriteBehind, PiecesArriveWholeAndInOrderWhateverTheProducerDoesWithItsBuffer) {
    for (const std::size_t buffers : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(buffers);
        std::string written;
        std::string expected;
        {
            // A slow sink, so that the queue fills up and the producer waits.
            WriteBehind behind(
                [&](std::string_view piece) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    written.append(piece);
                },
                buffers);
            std::string buffer;
            for (int i = 0; i < 300; ++i) {
                buffer.assign(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
                buffer += std::to_string(i) + ";";
                expected += buffer;
                behind.put(buffer);
                buffer.assign(buffer.size(), '#');  // the piece was copied: this changes nothing
            }
            behind.finish();
            EXPECT_EQ(written, expected);
        }
        EXPECT_EQ(written, expected) << "nothing after finish()";
    }
}

TEST(WriteBehind, AFailingSinkStopsTheProducerWithItsOwnError) {
    std::atomic<int> calls{0};
    WriteBehind behind([&](std::string_view) {
        if (++calls == 3)
            throw std::runtime_error("Disk full");
    });
    int accepted = 0;
    try {
        for (; accepted < 100000; ++accepted)
            behind.put("piece");
        ADD_FAILURE() << "put() went on after the sink failed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_LT(accepted, 100000);
    EXPECT_EQ(calls.load(), 3) << "nothing more reaches the sink once it has failed";
    EXPECT_THROW(behind.finish(), std::runtime_error);
}

TEST(WriteBehind, FinishRaisesAFailureOfTheLastPieces) {
    WriteBehind behind([](std::string_view piece) {
        if (piece == "last")
            throw std::runtime_error("I/O error");
    });
    behind.put("first");
    behind.put("last");
    try {
        behind.finish();
        ADD_FAILURE() << "finish() hid the failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "I/O error");
    }
}

TEST(WriteBehind, WithoutFinishTheQueueIsDroppedAndTheThreadJoined) {
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    std::thread releaser;
    {
        WriteBehind behind(
            [&](std::string_view) {
                ++calls;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            2);
        behind.put("one");
        while (calls.load() == 0)  // taken by the writer, which now waits
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        behind.put("two");
        behind.put("three");
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        // The producer gives up (an exception elsewhere, say): the destructor runs.
    }
    EXPECT_TRUE(release.load()) << "the destructor waited for the piece being written";
    EXPECT_EQ(calls.load(), 1) << "the queued pieces were dropped";
    releaser.join();
}

}  // namespace
