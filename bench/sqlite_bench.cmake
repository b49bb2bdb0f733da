# The SQLite benchmark runs the driver (Backend=sqlite) and the peer driver of
# Debian's package libsqliteodbc under unixODBC's driver manager, and the
# same work written on SQLite's C API as the floor. The benchmark build
# leaves the examples out, so the driver is built here (as for driver_bench).
find_library(QN_ODBC_LIBRARY odbc REQUIRED)
if(NOT TARGET qnodbc)
  add_subdirectory(${PROJECT_SOURCE_DIR}/driver ${CMAKE_CURRENT_BINARY_DIR}/driver)
endif()
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
add_dependencies(${QN_BENCH_TARGET} qnodbc)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_ODBC_LIBRARY} SQLite::SQLite3 Threads::Threads)
# The peer is loaded by the driver manager at run time; a build without the
# package still builds, and the program says at run time what is missing.
find_file(QN_SQLITE_PEER_DRIVER libsqlite3odbc.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc /usr/lib/odbc /usr/lib64/odbc
  NO_DEFAULT_PATH)
if(NOT QN_SQLITE_PEER_DRIVER)
  set(QN_SQLITE_PEER_DRIVER "")
endif()
target_compile_definitions(${QN_BENCH_TARGET} PRIVATE
  QN_DRIVER_PATH="$<TARGET_FILE:qnodbc>"
  QN_PEER_DRIVER_PATH="${QN_SQLITE_PEER_DRIVER}")
