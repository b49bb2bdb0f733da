# The PostgreSQL back end, linked with the internal build of the library so
# that one copy of the library serves the test and the back end; the test
# starts a private server (tests/print/pg_server.h) and talks to it with
# libpq too.
target_link_libraries(${QN_TEST_TARGET} PRIVATE qnodbc_postgresql qnsupp_internal)
target_include_directories(${QN_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tests/print)
