# The configuration report: CConfigCommon::PrintReport and its tables.
target_sources(OvantHalvexTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/CConfigReport.cpp)

list(APPEND TESTLIB_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/config_report_test.cpp)

ovant_add_benchmark(testlib_config_report_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/config_report_bench.cpp
    LIBS OvantHalvexTest host_report_testing)
