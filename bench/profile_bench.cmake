# The installer library is the baseline the profile store is measured against.
find_library(QN_ODBCINST_LIBRARY odbcinst REQUIRED)
target_link_libraries(${QN_BENCH_TARGET} PRIVATE ${QN_ODBCINST_LIBRARY})
