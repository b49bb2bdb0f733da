add_dependencies(${QN_TEST_TARGET} qnsupp)
target_compile_definitions(${QN_TEST_TARGET} PRIVATE
  QN_SHARED_LIBRARY="$<TARGET_FILE:qnsupp>")
