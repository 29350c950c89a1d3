# Tests of the wire protocol, the client's socket connection, the application server's
# parts, and the real Vizivozez program on loopback ports.
add_executable(kodrun_wire_tests
  ${CMAKE_CURRENT_LIST_DIR}/wire/FakeServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire/WireProtocolTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire/WireHostTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire/SocketConnectionTest.cpp
)
target_include_directories(kodrun_wire_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_wire_tests PRIVATE kodrun_wire GTest::gmock GTest::gtest_main
                      Threads::Threads)
gtest_discover_tests(kodrun_wire_tests DISCOVERY_TIMEOUT 60)

if(TARGET kodrun_server)
  add_library(kodrun_wire_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/wire/CatalogueFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire/FakeServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire/VizivozezProcess.cpp
  )
  target_include_directories(kodrun_wire_test_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kodrun_wire_test_support PUBLIC kodrun_server kodrun_jsonl)
  target_compile_definitions(kodrun_wire_test_support PRIVATE
    KODRUN_VIZIVOZEZ="$<TARGET_FILE:Vizivozez>" KODRUN_CDS="$<TARGET_FILE:cds>")

  add_executable(kodrun_server_tests ${CMAKE_CURRENT_LIST_DIR}/wire/CatalogueDbTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire/ServerLogTest.cpp)
  target_link_libraries(kodrun_server_tests PRIVATE kodrun_wire_test_support GTest::gtest_main)
  gtest_discover_tests(kodrun_server_tests DISCOVERY_TIMEOUT 60)

  # Drives the Vizivozez and cds programs.
  add_executable(kodrun_server_process_tests ${CMAKE_CURRENT_LIST_DIR}/wire/ServerProcessTest.cpp)
  target_link_libraries(kodrun_server_process_tests PRIVATE kodrun_wire_test_support
                        kodrun_catalogue GTest::gtest_main Threads::Threads)
  add_dependencies(kodrun_server_process_tests Vizivozez cds)
  gtest_discover_tests(kodrun_server_process_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endif()
