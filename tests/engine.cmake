# The in-process application server that tests (the engine's and the GUI's) serve sets from.
add_library(kodrun_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/InProcessAppServer.cpp
)
target_include_directories(kodrun_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_test_support PUBLIC kodrun_engine)

# Tests of the record-set engine and its packet format.
add_executable(kodrun_engine_tests
  ${CMAKE_CURRENT_LIST_DIR}/engine/PacketFormatTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/PacketCorruptionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/PacketFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/DataSetSourcesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/DataSetNavigationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/AtomicSaveKillTest.cpp
)
target_include_directories(kodrun_engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kodrun_engine_tests PRIVATE kodrun_test_support kodrun_catalogue kodrun_engine
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(kodrun_engine_tests)
