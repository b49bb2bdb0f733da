# The round trip runs the printed statements in SQLite when its library is
# installed (libsqlite3-dev).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QN_SQLITE3 QUIET sqlite3)
endif()
if(QN_SQLITE3_FOUND)
  target_include_directories(${QN_TEST_TARGET} PRIVATE ${QN_SQLITE3_INCLUDE_DIRS})
  target_link_libraries(${QN_TEST_TARGET} PRIVATE ${QN_SQLITE3_LINK_LIBRARIES})
  target_compile_definitions(${QN_TEST_TARGET} PRIVATE QN_HAVE_SQLITE3)
endif()
