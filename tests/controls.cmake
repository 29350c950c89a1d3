# Tests of the data-aware controls (Qt Widgets on the offscreen platform).
set(KODRUN_CONTROLS_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/controls)
add_executable(controls_tests
  ${KODRUN_CONTROLS_TESTS_DIR}/main.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/TestDataSet.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/Cp1251Test.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/FieldDisplayTest.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/DBGridModelTest.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/DBGridTest.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/DBNavigatorTest.cpp
  ${KODRUN_CONTROLS_TESTS_DIR}/BoundControlsTest.cpp
)
target_include_directories(controls_tests PRIVATE ${KODRUN_CONTROLS_TESTS_DIR})
target_link_libraries(controls_tests PRIVATE kodrun_controls Qt6::Test GTest::gtest)
gtest_discover_tests(controls_tests
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 60)
