# The wire protocol (frames, messages, host splitting, socket error texts) and the client's
# socket connection. Plain POSIX sockets; no Qt.
add_library(kodrun_wire STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FrameCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WirePayloadReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WirePayloadWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireSocketError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SocketConnection.cpp
)
target_include_directories(kodrun_wire PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kodrun_wire PUBLIC kodrun_util)
