# Mammography survey seam: the glandular dose fits, the survey configuration, result and
# element.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/MMammoCalculation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/SeparatedTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSARecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSAPersistence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CTestMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSAGrids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSAChecklist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSAEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSAFields.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSACalc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultMQSALayout.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mammo_calculation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/config_mqsa_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_mqsa_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_mqsa_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_view_mqsa_test.cpp)

ovant_add_fuzzer(mqsa_fuzzer LABEL testlib RUNS 5000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/mqsa_fuzzer.cpp
    LIBS OvantHalvexTest
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)

ovant_add_benchmark(testlib_survey_view_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/view_benchmark.cpp
    LIBS OvantHalvexTest)
