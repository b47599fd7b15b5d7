# Test elements: the instrument test element with its exposure run, the test group and the
# mammography survey element.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideLines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CTestCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CTestGroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CTestCommonRun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/ExposureRecord.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/guide_lines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/guide_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_common_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_group_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exposure_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exposure_record_test.cpp)

ovant_add_fuzzer(records_fuzzer LABEL testlib RUNS 2000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/records_fuzzer.cpp
    LIBS OvantHalvexTest
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)

ovant_add_benchmark(testlib_run_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/run_bench.cpp
    LIBS OvantHalvexTest platform_testing)

# Elements carried out against the detector simulator in the process, one process per case.
ovant_add_tests(testlib_sim_tests LABEL testlib
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sim/element_sim_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/sim/group_sim_test.cpp
    LIBS OvantHalvexTest OvantHalvexKivo platform_testing protocol_testing)
if(TARGET testlib_sim_tests)
    add_dependencies(testlib_sim_tests OvantNRDll halvex-sim STKUSB)
endif()
