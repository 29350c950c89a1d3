# The record-set engine and its packet format (binary and XML). No Qt.
add_library(kodrun_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketBinary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketDate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketXmlReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketXmlWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientDataSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineSortOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineValueIndex.cpp
)
target_include_directories(kodrun_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_engine PUBLIC kodrun_util PRIVATE PkgConfig::XXHASH pugixml::pugixml)
