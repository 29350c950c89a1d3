# The exchange: SelectFolder, the folder dialog, connect and refresh, archives.
add_executable(exchange_dialog_tests
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ExchangeTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/SelectFolderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/SelectDirectoryDialogTest.cpp
)
target_link_libraries(exchange_dialog_tests PRIVATE
  kodrun_folder_dialog kodrun_util Qt6::Widgets Qt6::Test GTest::gtest)
gtest_discover_tests(exchange_dialog_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  DISCOVERY_TIMEOUT 30)

# End to end: the real main window (offscreen, scripted user) against the real application
# server started on a free loopback port; they drive other programs, hence "nosan".
add_executable(exchange_window_tests
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ExchangeTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ServerProcess.h
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ServerProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ExchangeWindowTest.h
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ExchangeWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ConnectTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange/ArchiveTest.cpp
)
target_include_directories(exchange_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exchange)
target_compile_definitions(exchange_window_tests PRIVATE
  KODRUN_CDS_PROGRAM="$<TARGET_FILE:cds>"
  KODRUN_SERVER_PROGRAM="$<TARGET_FILE:Vizivozez>")
target_link_libraries(exchange_window_tests PRIVATE
  kodrun_ui kodrun_gui_test_support Qt6::Widgets Qt6::Test GTest::gtest)
add_dependencies(exchange_window_tests cds Vizivozez)
gtest_discover_tests(exchange_window_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "nosan"
  DISCOVERY_TIMEOUT 30)
