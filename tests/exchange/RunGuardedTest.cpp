// The error guard round every handler: errors reach the default error display with the
// full-stop rule, and the program goes on.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "exchange/UserSeam.h"
#include "tests/support/ScriptedUserSeam.h"
#include "util/Error.h"

namespace kodrun {
namespace {

// Records how many handlers were running when the error display came up.
class DepthRecordingSeam : public ScriptedUserSeam {
  public:
    void showError(const QString& text) override {
        ScriptedUserSeam::showError(text);
        depthAtError.push_back(RunningHandlers());
    }
    std::vector<int> depthAtError;
};

TEST(RunGuarded, ShowsEachKindOfErrorAndGoesOn) {
    ScriptedUserSeam user;
    // CP1251 bytes of "Ошибка" in one of our errors.
    EXPECT_FALSE(RunGuarded([] { throw Error("\xCE\xF8\xE8\xE1\xEA\xE0"); }));
    EXPECT_FALSE(RunGuarded([] { throw InOutError("Disk full", 28); }));
    EXPECT_FALSE(
        RunGuarded([] { throw std::runtime_error("ClientDataSetTop: Field 'X' not found"); }));
    EXPECT_FALSE(RunGuarded([] { throw std::bad_alloc(); }));
    EXPECT_FALSE(RunGuarded([] { throw 42; }));
    EXPECT_FALSE(RunGuarded([] { throw Error("Already stopped!"); }));
    EXPECT_FALSE(RunGuarded([] { throw Error(""); }));

    bool ranAfterwards = false;
    EXPECT_TRUE(RunGuarded([&] { ranAfterwards = true; }));
    EXPECT_TRUE(ranAfterwards);

    const std::vector<QString> expected = {
        QStringLiteral("Ошибка."),
        QStringLiteral("Disk full."),
        QStringLiteral("ClientDataSetTop: Field 'X' not found."),
        QStringLiteral("std::bad_alloc."),
        QStringLiteral("Unknown error."),
        QStringLiteral("Already stopped!"),
        QString(),
    };
    EXPECT_EQ(user.errors, expected);
    EXPECT_TRUE(user.messages.empty());
}

TEST(RunGuarded, AnErrorEndsOnlyItsOwnHandler) {
    ScriptedUserSeam user;
    std::vector<int> steps;
    RunGuarded([&] {
        steps.push_back(1);
        RunGuarded([&] {
            steps.push_back(2);
            throw Error("inner");
        });
        steps.push_back(3);  // the outer handler goes on after the inner one's error
        throw Error("outer");
        steps.push_back(4);
    });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(user.errors, (std::vector<QString>{"inner.", "outer."}));
}

TEST(RunGuarded, CountsRunningHandlersUntilTheErrorDisplayIsClosed) {
    DepthRecordingSeam user;
    EXPECT_EQ(RunningHandlers(), 0);
    std::vector<int> inside;
    RunGuarded([&] {
        inside.push_back(RunningHandlers());
        RunGuarded([&] { inside.push_back(RunningHandlers()); });
        inside.push_back(RunningHandlers());
        throw Error("late");
    });
    EXPECT_EQ(inside, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(user.depthAtError, (std::vector<int>{1}));
    EXPECT_EQ(RunningHandlers(), 0);
}

}  // namespace
}  // namespace kodrun
