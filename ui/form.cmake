# The main window TForm1 with its handlers across ui/, catalogue/ and exchange/, and the
# regional date and time texts it writes.
add_library(kodrun_ui STATIC
  ${PROJECT_SOURCE_DIR}/ui/TForm1.h
  ${PROJECT_SOURCE_DIR}/ui/TForm1.cpp
  ${PROJECT_SOURCE_DIR}/ui/TForm1Layout.cpp
  ${PROJECT_SOURCE_DIR}/ui/ButtonPictures.h
  ${PROJECT_SOURCE_DIR}/ui/ButtonPictures.cpp
  ${PROJECT_SOURCE_DIR}/ui/FormFonts.h
  ${PROJECT_SOURCE_DIR}/ui/FormFonts.cpp
  ${PROJECT_SOURCE_DIR}/ui/FormSplitter.h
  ${PROJECT_SOURCE_DIR}/ui/FormSplitter.cpp
  ${PROJECT_SOURCE_DIR}/platform/RegionalFormats.h
  ${PROJECT_SOURCE_DIR}/platform/RegionalFormats.cpp
  ${PROJECT_SOURCE_DIR}/catalogue/Linking.cpp
  ${PROJECT_SOURCE_DIR}/exchange/TextExport.cpp
  ${PROJECT_SOURCE_DIR}/exchange/Connect.cpp
  ${PROJECT_SOURCE_DIR}/exchange/Archive.cpp
  ${PROJECT_SOURCE_DIR}/exchange/ExchangeRun.h
  ${PROJECT_SOURCE_DIR}/exchange/ExchangeRun.cpp
  ${PROJECT_SOURCE_DIR}/exchange/ExchangeKeys.h
  ${PROJECT_SOURCE_DIR}/exchange/ExchangeKeys.cpp
  ${PROJECT_SOURCE_DIR}/exchange/WaitPointer.h
  ${PROJECT_SOURCE_DIR}/exchange/WorkingCopies.h
  ${PROJECT_SOURCE_DIR}/exchange/WorkingCopies.cpp
)
set_target_properties(kodrun_ui PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_ui PUBLIC
  Qt6::Widgets kodrun_controls kodrun_seam kodrun_catalogue kodrun_wire kodrun_util)
if(TARGET kodrun_about)
  target_link_libraries(kodrun_ui PUBLIC kodrun_about)
endif()
