# Tests of the main window: the real TForm1 in a temporary program folder, on the offscreen
# platform, with the scripted user and an in-process application server.
set(KODRUN_WINDOW_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/window)
add_executable(kodrun_window_tests
  ${KODRUN_WINDOW_TESTS_DIR}/main.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/TestCatalogue.h
  ${KODRUN_WINDOW_TESTS_DIR}/TestCatalogue.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/WindowFixture.h
  ${KODRUN_WINDOW_TESTS_DIR}/WindowFixture.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/RegionalFormatsTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/FormControlsTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/LifeCycleTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/LinkingTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/TextExportTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/EditNetCompExitTest.cpp
  ${KODRUN_WINDOW_TESTS_DIR}/DroppedConnectionTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/wire/FakeServer.h
  ${PROJECT_SOURCE_DIR}/tests/wire/FakeServer.cpp
)
target_include_directories(kodrun_window_tests PRIVATE ${KODRUN_WINDOW_TESTS_DIR})
target_link_libraries(kodrun_window_tests PRIVATE
  kodrun_ui kodrun_gui_test_support Qt6::Test GTest::gtest)
if(TARGET kodrun_test_support)
  target_link_libraries(kodrun_window_tests PRIVATE kodrun_test_support)
else()
  # The in-process server's library is not in the build yet: compile its source here.
  target_sources(kodrun_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/InProcessAppServer.cpp)
endif()
gtest_discover_tests(kodrun_window_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "window"
  DISCOVERY_TIMEOUT 30)
