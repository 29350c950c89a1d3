# The connect run of the main window against Vizivozez on a large generated catalogue, step by
# step (not run by ctest).
if(KODRUN_BUILD_GUI)
  add_executable(bench_connect ${CMAKE_CURRENT_LIST_DIR}/bench_connect.cpp)
  target_link_libraries(bench_connect PRIVATE
    kodrun_ui kodrun_gui_test_support kodrun_bench_support kodrun_generator benchmark::benchmark)
  target_compile_definitions(bench_connect PRIVATE
    KODRUN_SERVER_PROGRAM="$<TARGET_FILE:Vizivozez>")
  add_dependencies(bench_connect Vizivozez)
endif()
