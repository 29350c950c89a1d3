# The application server served from SQLite over loopback against the sqlite3 shell (not run
# by ctest). Needs the server and its test support (the process helper).
if(TARGET kodrun_test_support AND TARGET kodrun_generator)
  add_executable(bench_server ${CMAKE_CURRENT_LIST_DIR}/bench_server.cpp)
  target_link_libraries(bench_server PRIVATE kodrun_test_support kodrun_generator kodrun_bench_support
                        kodrun_catalogue benchmark::benchmark Threads::Threads)
  add_dependencies(bench_server Vizivozez)
endif()
