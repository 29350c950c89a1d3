// The search thread: of requests made in a row only the newest is answered, with the hits the
// search gives; a cancelled request is never answered.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "catalogue/SearchWorker.h"
#include "tests/support/CatalogueFixture.h"
#include "tools/CatalogueGenerator.h"

namespace kodrun::test {
namespace {

struct Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::uint64_t> tickets;
    std::vector<SearchHit> last;

    bool waitFor(std::uint64_t ticket) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30),
                                [&] { return !tickets.empty() && tickets.back() >= ticket; });
    }
};

TEST(SearchWorker, AnswersOnlyTheNewestRequest) {
    const GeneratedCatalogue catalogue = CatalogueGenerator(20000, 5).generate();
    const auto index = FunctionSearchIndex::build(catalogue.functions);
    Answers answers;
    SearchWorker worker([&](std::uint64_t ticket, std::vector<SearchHit> hits) {
        std::lock_guard<std::mutex> lock(answers.mutex);
        answers.tickets.push_back(ticket);
        answers.last = std::move(hits);
        answers.arrived.notify_all();
    });
    // Typing "запрос" a key at a time, faster than the searches end.
    const std::string word = Cp("запрос");
    std::uint64_t ticket = 0;
    for (std::size_t n = 1; n <= word.size(); ++n)
        ticket = worker.request(index, SearchQuery{word.substr(0, n)});
    ASSERT_TRUE(answers.waitFor(ticket));
    std::lock_guard<std::mutex> lock(answers.mutex);
    // Earlier keys may have been answered before the next came, never after a later one.
    EXPECT_TRUE(std::is_sorted(answers.tickets.begin(), answers.tickets.end()));
    EXPECT_EQ(answers.tickets.back(), ticket);
    const auto expected = FunctionSearch::run(*index, SearchQuery{word});
    ASSERT_EQ(answers.last.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(answers.last[i].function, expected[i].function);
}

TEST(SearchWorker, CancelledRequestIsNeverAnswered) {
    const GeneratedCatalogue catalogue = CatalogueGenerator(20000, 5).generate();
    const auto index = FunctionSearchIndex::build(catalogue.functions);
    Answers answers;
    SearchWorker worker([&](std::uint64_t ticket, std::vector<SearchHit>) {
        std::lock_guard<std::mutex> lock(answers.mutex);
        answers.tickets.push_back(ticket);
        answers.arrived.notify_all();
    });
    const std::uint64_t dropped = worker.request(index, SearchQuery{Cp("е")});
    worker.cancel();
    // A later request is answered, and the cancelled one never was.
    const std::uint64_t kept = worker.request(index, SearchQuery{Cp("Возврат")});
    ASSERT_TRUE(answers.waitFor(kept));
    std::lock_guard<std::mutex> lock(answers.mutex);
    EXPECT_EQ(std::count(answers.tickets.begin(), answers.tickets.end(), dropped), 0);
    EXPECT_EQ(answers.tickets.back(), kept);
}

}  // namespace
}  // namespace kodrun::test
