# Fails when a library includes a header of a library above it. Run with
#   cmake -DSOURCE_DIR=<top of the tree> -P cmake/CheckLayering.cmake
# The build runs it (target check_layering) and so does ctest (Layering.IncludesPointDown).
#
# Each folder may include its own headers and those of the folders listed for it, which are
# all below it: os < util < engine < wire < catalogue < exchange < controls < desktop < ui <
# app; the programs server/ and tools/ sit on top of catalogue; tests/ and bench/ may include
# anything.
set(allowed_os        os)
set(allowed_util      os util)
set(allowed_engine    os util engine)
set(allowed_wire      os util engine wire)
set(allowed_catalogue os util engine wire catalogue)
set(allowed_exchange  os util engine wire catalogue exchange)
set(allowed_controls  os util engine wire catalogue exchange controls)
set(allowed_desktop   os util engine wire catalogue exchange controls desktop)
set(allowed_ui        os util engine wire catalogue exchange controls desktop ui)
set(allowed_app       os util engine wire catalogue exchange controls desktop ui app)
set(allowed_server    os util engine wire catalogue server)
set(allowed_tools     os util engine wire catalogue tools)
set(layers os util engine wire catalogue exchange controls desktop ui app server tools)

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*" "\\1" target "${line}")
      list(FIND allowed_${layer} "${target}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND violations "  ${shown}: ${line} (${layer}/ may not include ${target}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "Includes that point up:\n${text}")
endif()
