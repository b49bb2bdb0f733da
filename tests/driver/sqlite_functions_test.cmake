# The SQLite back end, linked with the internal build of the library so that
# one copy of the library serves the test and the back end.
target_link_libraries(${QN_TEST_TARGET} PRIVATE qnodbc_sqlite qnsupp_internal)
