# The folder-selection dialog ("Select Directory") that the Qt user seam shows.
add_library(kodrun_folder_dialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SelectDirectoryDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectDirectoryDialog.h
)
set_target_properties(kodrun_folder_dialog PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_folder_dialog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_folder_dialog PUBLIC Qt6::Widgets kodrun_util)
