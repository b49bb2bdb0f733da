# The driver benchmark runs the driver under unixODBC's driver manager.
# The benchmark build leaves the examples out, so it builds the driver here.
find_library(QN_ODBC_LIBRARY odbc REQUIRED)
if(NOT TARGET qnodbc)
  add_subdirectory(${PROJECT_SOURCE_DIR}/driver ${CMAKE_CURRENT_BINARY_DIR}/driver)
endif()
add_dependencies(${QN_BENCH_TARGET} qnodbc)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_ODBC_LIBRARY})
target_compile_definitions(${QN_BENCH_TARGET} PRIVATE
  QN_DRIVER_PATH="$<TARGET_FILE:qnodbc>")
