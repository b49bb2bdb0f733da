# The PostgreSQL dialect, compiled from its source for this test and linked
# with the internal build of the library, so that one copy of the library
# serves the test and the dialect (as the SQLite back end's tests do). The
# private server is reached with libpq directly.
add_library(qnodbc_pgdialect_test STATIC
  ${PROJECT_SOURCE_DIR}/driver/backend/postgresql_dialect.c)
set_target_properties(qnodbc_pgdialect_test PROPERTIES POSITION_INDEPENDENT_CODE ON
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(qnodbc_pgdialect_test PUBLIC ${PROJECT_SOURCE_DIR}/driver/backend
  ${PROJECT_SOURCE_DIR}/driver)
target_link_libraries(qnodbc_pgdialect_test PUBLIC qnsupp_internal)
target_compile_options(qnodbc_pgdialect_test PRIVATE ${QN_WARNINGS})
target_compile_definitions(qnodbc_pgdialect_test PRIVATE _POSIX_C_SOURCE=200809L)
target_link_libraries(${QN_TEST_TARGET} PRIVATE qnodbc_pgdialect_test qnsupp_internal)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QN_LIBPQ QUIET libpq)
endif()
if(QN_LIBPQ_FOUND)
  target_include_directories(${QN_TEST_TARGET} PRIVATE ${QN_LIBPQ_INCLUDE_DIRS})
  target_link_libraries(${QN_TEST_TARGET} PRIVATE ${QN_LIBPQ_LINK_LIBRARIES})
else()
  find_library(QN_PQ_LIBRARY pq REQUIRED)
  find_path(QN_PQ_INCLUDE libpq-fe.h PATHS /usr/include/postgresql REQUIRED)
  target_include_directories(${QN_TEST_TARGET} PRIVATE ${QN_PQ_INCLUDE})
  target_link_libraries(${QN_TEST_TARGET} PRIVATE ${QN_PQ_LIBRARY})
endif()
