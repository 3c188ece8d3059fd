# Benchmarks of the binary encipherment program: the block cipher kernels and
# whole runs of the built KVELTAR1. Included from bench/CMakeLists.txt.
add_executable(bincipher_bench
  ${CMAKE_CURRENT_LIST_DIR}/bincipher_block_bench.cc
  ${CMAKE_CURRENT_LIST_DIR}/bincipher_run_bench.cc)
target_link_libraries(bincipher_bench PRIVATE qz_bincipher benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bincipher_bench PRIVATE QZ_SUITE_DIR="${QZ_SUITE_DIR}")
add_dependencies(bincipher_bench KVELTAR1)
add_dependencies(benchmarks bincipher_bench)
