find_package(PkgConfig REQUIRED)
pkg_check_modules(TALLOC REQUIRED IMPORTED_TARGET talloc)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE PkgConfig::TALLOC)
