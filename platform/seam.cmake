# The user seam (message boxes, error display, dialogs, clipboard, wait pointer), the error
# guard around every handler, and the OS services of the start-up: the program file name, the
# single-instance marker and the millisecond tick count.
add_library(kodrun_seam STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UserSeam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtUserSeam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceMarker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TickCount.cpp
)
set_target_properties(kodrun_seam PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_seam PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_seam PUBLIC
  Qt6::Widgets kodrun_controls kodrun_folder_dialog kodrun_util)
