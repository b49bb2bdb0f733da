# The PostgreSQL benchmark runs the driver (Backend=postgresql) and the peer
# driver of Debian's package odbc-postgresql under unixODBC's driver manager,
# and the same work written on libpq as the floor, against a private server it
# starts itself (tests/print/pg_server.h). Building it needs libpq and the
# driver manager only: the server and the peer are found at run time.
find_library(QN_ODBC_LIBRARY odbc REQUIRED)
if(NOT TARGET qnodbc)
  add_subdirectory(${PROJECT_SOURCE_DIR}/driver ${CMAKE_CURRENT_BINARY_DIR}/driver)
endif()
find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QN_BENCH_LIBPQ QUIET libpq)
endif()
if(QN_BENCH_LIBPQ_FOUND)
  target_include_directories(${QN_BENCH_TARGET} PRIVATE ${QN_BENCH_LIBPQ_INCLUDE_DIRS})
  target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_BENCH_LIBPQ_LINK_LIBRARIES})
else()
  find_library(QN_BENCH_PQ_LIBRARY pq REQUIRED)
  find_path(QN_BENCH_PQ_INCLUDE libpq-fe.h PATHS /usr/include/postgresql REQUIRED)
  target_include_directories(${QN_BENCH_TARGET} PRIVATE ${QN_BENCH_PQ_INCLUDE})
  target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_BENCH_PQ_LIBRARY})
endif()
add_dependencies(${QN_BENCH_TARGET} qnodbc)
target_include_directories(${QN_BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tests/print)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_ODBC_LIBRARY} Threads::Threads)
# The peer is loaded by the driver manager at run time; a build without the
# package still builds, and the program says at run time what is missing.
find_file(QN_PG_PEER_DRIVER psqlodbcw.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc /usr/lib/odbc /usr/lib64/odbc
  NO_DEFAULT_PATH)
if(NOT QN_PG_PEER_DRIVER)
  set(QN_PG_PEER_DRIVER "")
endif()
target_compile_definitions(${QN_BENCH_TARGET} PRIVATE
  QN_DRIVER_PATH="$<TARGET_FILE:qnodbc>"
  QN_PEER_DRIVER_PATH="${QN_PG_PEER_DRIVER}")
