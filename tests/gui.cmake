include(${CMAKE_CURRENT_LIST_DIR}/controls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/seam.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/window.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/exchange.cmake)
