# Measurement and result model: measurements, limits, the results of instrument tests and
# test groups, and the detector identity record.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/ResultConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CMeasurement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CLimitData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultTestGroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CMtiData2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultEvaluation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultPersistence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultReport.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/measurement_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/group_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/result_test.cpp PROPERTIES
    COMPILE_DEFINITIONS "TESTLIB_RESULT_GOLDEN_DIR=\"${CMAKE_CURRENT_LIST_DIR}/tests/golden\"")

ovant_add_fuzzer(results_fuzzer LABEL testlib
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/results_fuzzer.cpp
    LIBS OvantHalvexTest
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
find_package(pugixml QUIET)
if(TARGET pugixml::pugixml)
ovant_add_benchmark(testlib_result_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/result_benchmark.cpp
    LIBS OvantHalvexTest pugixml::pugixml)
endif()
ovant_add_benchmark(testlib_standards_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/standards_bench.cpp
    LIBS OvantHalvexTest)
