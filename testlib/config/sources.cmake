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
