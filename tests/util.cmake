# Tests of the string, file, folder and settings-file helpers.
add_executable(kodrun_util_tests
  ${CMAKE_CURRENT_LIST_DIR}/util/StringUtilsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/PathRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/FileUtilsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/CopyFileBlocksTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/IniFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/UnprivilegedTest.cpp
)
target_link_libraries(kodrun_util_tests PRIVATE kodrun_util GTest::gtest GTest::gtest_main)
gtest_discover_tests(kodrun_util_tests)
