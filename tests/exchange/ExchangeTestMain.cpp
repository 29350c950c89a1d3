// Test entry point for the exchange's widget tests: one application object for the whole run
// (the offscreen platform comes from the test's environment). Listing the tests, as the build
// does to register them, needs no application and so no display platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!::testing::GTEST_FLAG(list_tests)) {
        application = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
