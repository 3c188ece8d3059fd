# Peak memory of whole runs of the built KVELTAR2 and KVELTAR1 on a small and
# a large input. Included from bench/CMakeLists.txt.
add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cc)
target_link_libraries(memory_bench PRIVATE benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(memory_bench PRIVATE QZ_SUITE_DIR="${QZ_SUITE_DIR}")
target_include_directories(memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(memory_bench KVELTAR1 KVELTAR2)
add_dependencies(benchmarks memory_bench)
