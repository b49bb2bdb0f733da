# The installer library is the profile store's real read hook and the
# reference reader of the differential test.
find_library(QN_ODBCINST_LIBRARY odbcinst REQUIRED)
target_link_libraries(${QN_TEST_TARGET} PRIVATE ${QN_ODBCINST_LIBRARY})
