# The main window on a large generated catalogue (not run by ctest).
if(KODRUN_BUILD_GUI)
  add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/bench_window.cpp)
  target_link_libraries(bench_window PRIVATE
    kodrun_ui kodrun_gui_test_support kodrun_generator kodrun_bench_support
    benchmark::benchmark)
endif()
