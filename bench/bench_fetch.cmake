# `cds fetch` of the functions set against the same bytes copied through a loopback socket,
# and its peak memory (not run by ctest).
if(TARGET kodrun_test_support AND TARGET kodrun_generator)
  add_executable(bench_fetch ${CMAKE_CURRENT_LIST_DIR}/bench_fetch.cpp)
  target_link_libraries(bench_fetch PRIVATE kodrun_test_support kodrun_generator
                        kodrun_bench_support benchmark::benchmark Threads::Threads)
  add_dependencies(bench_fetch Vizivozez cds)
endif()
