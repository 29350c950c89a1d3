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
