# The data-aware controls on Qt Widgets: the data source, the grid and its model, the
# navigator, the bound edit, label and text pane, the CP1251 edge and the shown values.
set(KODRUN_CONTROLS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(kodrun_controls STATIC
  ${KODRUN_CONTROLS_DIR}/Cp1251.h
  ${KODRUN_CONTROLS_DIR}/Cp1251.cpp
  ${KODRUN_CONTROLS_DIR}/FieldDisplay.h
  ${KODRUN_CONTROLS_DIR}/FieldDisplay.cpp
  ${KODRUN_CONTROLS_DIR}/DataSource.h
  ${KODRUN_CONTROLS_DIR}/DataSource.cpp
  ${KODRUN_CONTROLS_DIR}/DataControls.h
  ${KODRUN_CONTROLS_DIR}/DBGridModel.h
  ${KODRUN_CONTROLS_DIR}/DBGridModel.cpp
  ${KODRUN_CONTROLS_DIR}/DBGrid.h
  ${KODRUN_CONTROLS_DIR}/DBGrid.cpp
  ${KODRUN_CONTROLS_DIR}/DBNavigator.h
  ${KODRUN_CONTROLS_DIR}/DBNavigator.cpp
  ${KODRUN_CONTROLS_DIR}/FieldLink.h
  ${KODRUN_CONTROLS_DIR}/FieldLink.cpp
  ${KODRUN_CONTROLS_DIR}/DBEdit.h
  ${KODRUN_CONTROLS_DIR}/DBEdit.cpp
  ${KODRUN_CONTROLS_DIR}/DBText.h
  ${KODRUN_CONTROLS_DIR}/DBText.cpp
  ${KODRUN_CONTROLS_DIR}/DBMemo.h
  ${KODRUN_CONTROLS_DIR}/DBMemo.cpp
)
set_target_properties(kodrun_controls PROPERTIES AUTOMOC ON)
target_include_directories(kodrun_controls PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_controls PUBLIC Qt6::Widgets kodrun_engine)
