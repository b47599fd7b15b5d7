# Mammography survey seam: the glandular dose fits, the survey configuration, result and
# element.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/MMammoCalculation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/SeparatedTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MMammoPrintConstant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSARecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSAEvaluation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSAPersistence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultMQSAReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CTestMQSA.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XMQSAConfig.cpp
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
    ${CMAKE_CURRENT_LIST_DIR}/tests/mammo_print_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/survey_storage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/survey_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/survey_record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/survey_evaluation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mqsa_config_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_view_mqsa_test.cpp)

# Each input holds a whole survey (and a stored one prints a section of it), so the runs are short.
ovant_add_fuzzer(mqsa_document_fuzzer LABEL testlib RUNS 2000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/mqsa_document_fuzzer.cpp
    LIBS OvantHalvexTest host_report_testing
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/document)
ovant_add_fuzzer(mqsa_tables_fuzzer LABEL testlib RUNS 2000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/mqsa_tables_fuzzer.cpp
    LIBS OvantHalvexTest
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/tables)

# The filled survey that the host program's end-to-end report prints.
set(OVANT_SURVEY_FIXTURE ${CMAKE_CURRENT_LIST_DIR}/tests/data/filled-survey.xml)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/survey_storage_test.cpp PROPERTIES
    COMPILE_DEFINITIONS "OVANT_SURVEY_FIXTURE=\"${OVANT_SURVEY_FIXTURE}\"")
ovant_add_benchmark(testlib_survey_view_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/view_benchmark.cpp
    LIBS OvantHalvexTest)
