# The driver benchmark runs the sample driver under unixODBC's driver manager.
# The benchmark build leaves the examples out, so it builds the driver here.
find_library(QN_ODBC_LIBRARY odbc REQUIRED)
if(NOT TARGET qnsample)
  add_subdirectory(${PROJECT_SOURCE_DIR}/examples/sampledriver
    ${CMAKE_CURRENT_BINARY_DIR}/sampledriver)
endif()
add_dependencies(${QN_BENCH_TARGET} qnsample)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_ODBC_LIBRARY})
target_compile_definitions(${QN_BENCH_TARGET} PRIVATE
  QN_SAMPLE_DRIVER_PATH="$<TARGET_FILE:qnsample>")
