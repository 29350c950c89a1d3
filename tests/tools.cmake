# Tests of the cds tool: they run the real binary on small fixtures in scratch folders.
add_executable(tools_test
  ${CMAKE_CURRENT_LIST_DIR}/tools/CdsProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/Cp1251Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/JsonlRoundTripTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/CdsBadInputTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/CdsVerifyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/CdsGenerateTest.cpp
)
target_link_libraries(tools_test PRIVATE kodrun_generator kodrun_jsonl kodrun_catalogue
                      kodrun_engine kodrun_util nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(tools_test PRIVATE CDS_BINARY="$<TARGET_FILE:cds>")
add_dependencies(tools_test cds)
gtest_discover_tests(tools_test DISCOVERY_TIMEOUT 30)
