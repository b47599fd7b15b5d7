# The configuration of an instrument test element (CConfigCommon) and its "PlugInData".
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigPersistence.cpp)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/config_model_test.cpp)
list(APPEND TESTLIB_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/config_persistence_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/config_persistence_test.cpp PROPERTIES
    COMPILE_DEFINITIONS "TESTLIB_GOLDEN_DIR=\"${CMAKE_CURRENT_LIST_DIR}/tests/golden\"")

# A program that does not link the library, as the host is.
ovant_add_tests(testlib_loading_tests LABEL testlib
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/loading_test.cpp LIBS host automation)
if(TARGET testlib_loading_tests)
    add_dependencies(testlib_loading_tests OvantHalvexTest)
endif()

set(_testlib_root ${CMAKE_CURRENT_LIST_DIR}/..)
ovant_add_fuzzer(testlib_config_fuzzer LABEL testlib
    SOURCES ${_testlib_root}/fuzz/config_fuzzer.cpp
    LIBS OvantHalvexTest host_report_testing
    CORPUS ${_testlib_root}/fuzz/corpus/config)
ovant_add_fuzzer(testlib_number_fuzzer LABEL testlib
    SOURCES ${_testlib_root}/fuzz/number_fuzzer.cpp
    LIBS OvantHalvexTest
    CORPUS ${_testlib_root}/fuzz/corpus/numbers)
find_package(pugixml REQUIRED)
ovant_add_benchmark(testlib_config_bench
    SOURCES ${_testlib_root}/bench/config_bench.cpp
    LIBS OvantHalvexTest pugixml::pugixml)
