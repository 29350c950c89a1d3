# The about box with its picture: a small JPEG of our own, compiled in as a Qt resource and
# decoded with libjpeg.
add_library(kodrun_about STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TAboutBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TAboutBox.h
  ${CMAKE_CURRENT_LIST_DIR}/BevelPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BevelPanel.h
  ${CMAKE_CURRENT_LIST_DIR}/AuthorInfo.h
  ${PROJECT_SOURCE_DIR}/platform/JpegImage.cpp
  ${PROJECT_SOURCE_DIR}/platform/JpegImage.h
)
set_target_properties(kodrun_about PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_about PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_about PUBLIC Qt6::Widgets JPEG::JPEG)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/resources/about.jpg
  PROPERTIES QT_RESOURCE_ALIAS about.jpg)
qt_add_resources(kodrun_about kodrun_about_picture
  PREFIX /about
  FILES ${CMAKE_CURRENT_LIST_DIR}/resources/about.jpg
)
