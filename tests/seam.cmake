# The scripted user for every GUI test, and the seam's own tests.
add_library(kodrun_gui_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/ScriptedUserSeam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/ScriptedUserSeam.h
)
set_target_properties(kodrun_gui_test_support PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_gui_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_gui_test_support PUBLIC kodrun_seam Qt6::Widgets)

# Widget tests on the offscreen platform: the rules, the guard, the Qt seam, the about box,
# the JPEG decoder, the single-instance guard and the termination signals.
add_executable(kodrun_seam_tests
  ${CMAKE_CURRENT_LIST_DIR}/seam/GuiTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/UserSeamRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/RunGuardedTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/QtUserSeamTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/AboutBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/JpegImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/CheckSingleInstanceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/TerminationSignalsTest.cpp
)
target_link_libraries(kodrun_seam_tests PRIVATE
  kodrun_gui_test_support kodrun_about kodrun_startup Qt6::Test GTest::gtest)
gtest_discover_tests(kodrun_seam_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "seam"
  DISCOVERY_TIMEOUT 30)

# OS services without an application object (the marker test forks).
add_executable(kodrun_seam_os_tests
  ${CMAKE_CURRENT_LIST_DIR}/seam/InstanceMarkerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam/TickCountTest.cpp
)
target_link_libraries(kodrun_seam_os_tests PRIVATE kodrun_seam GTest::gtest_main)
gtest_discover_tests(kodrun_seam_os_tests PROPERTIES LABELS "seam" DISCOVERY_TIMEOUT 30)


# Process tests on the real program under Xvfb, driven with xdotool. They drive another
# binary, so the sanitizer build skips them ("nosan").
if(TARGET Dezezivav)
  add_executable(kodrun_clipboard_probe ${CMAKE_CURRENT_LIST_DIR}/process/ClipboardProbe.cpp)
  target_link_libraries(kodrun_clipboard_probe PRIVATE Qt6::Gui)
  set_target_properties(kodrun_clipboard_probe PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  add_executable(kodrun_process_tests
    ${CMAKE_CURRENT_LIST_DIR}/process/ProcessHarness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process/ProcessHarness.h
    ${CMAKE_CURRENT_LIST_DIR}/process/InstanceProcessTest.cpp
    ${PROJECT_SOURCE_DIR}/platform/InstanceMarker.cpp
  )
  target_include_directories(kodrun_process_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(kodrun_process_tests PRIVATE
    KODRUN_CLIENT_PATH="$<TARGET_FILE:Dezezivav>"
    KODRUN_CLIPBOARD_PROBE="$<TARGET_FILE:kodrun_clipboard_probe>")
  target_link_libraries(kodrun_process_tests PRIVATE GTest::gtest_main)
  add_dependencies(kodrun_process_tests Dezezivav kodrun_clipboard_probe)
  if(TARGET cds)  # makes the catalogue of the test with working copies
    target_compile_definitions(kodrun_process_tests PRIVATE KODRUN_CDS_PATH="$<TARGET_FILE:cds>")
    add_dependencies(kodrun_process_tests cds)
  endif()
  # Registered from the sources (not discovered), so that the two labels can be set.
  gtest_add_tests(TARGET kodrun_process_tests TEST_LIST kodrun_process_test_names)
  set_tests_properties(${kodrun_process_test_names} PROPERTIES
    LABELS "process;nosan" TIMEOUT 120)
endif()
