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

# libxxhash's plain XXH3 entry points are built for SSE2; on x86-64 it also exports entry
# points that pick AVX2 or AVX-512 at run time (xxh_x86dispatch.h). Use them when they link.
include(CheckCSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LIBRARIES PkgConfig::XXHASH)
check_c_source_compiles([=[
#include <xxh_x86dispatch.h>
int main(void) {
    XXH3_state_t* s = XXH3_createState();
    XXH3_64bits_update(s, "", 0);
    return (int)XXH3_64bits_withSeed("", 0, 0);
}
]=] KODRUN_HAVE_XXH_X86_DISPATCH)
cmake_pop_check_state()
if(KODRUN_HAVE_XXH_X86_DISPATCH)
  target_compile_definitions(kodrun_engine PRIVATE KODRUN_XXH_X86_DISPATCH=1)
endif()
