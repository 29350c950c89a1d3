# Qt Widgets stand-ins, in two libraries:
#   controls.cmake  data-aware controls, the CP1251 edge, shown values -> kodrun_controls
#   seam.cmake      the user seam, error guard, OS services             -> kodrun_seam
#   exchange_gui.cmake  the folder-selection dialog                      -> kodrun_folder_dialog
include(${CMAKE_CURRENT_LIST_DIR}/controls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/seam.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/exchange_gui.cmake)
