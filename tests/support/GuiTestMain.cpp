// Test entry point of the suites that need widgets: one application object for the whole run
// (the offscreen platform comes from the test's environment), with the program's own user seam
// as the default one. Listing the tests, as the build does to register them, needs no
// application and so no display platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "desktop/QtUserSeam.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!::testing::GTEST_FLAG(list_tests)) {
        application = std::make_unique<QApplication>(argc, argv);
        kodrun::UseQtUserSeam();
    }
    return RUN_ALL_TESTS();
}
