# Measurement and result model: measurements, limits, the results of instrument tests and
# test groups, and the detector identity record.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/FoundationBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CMeasurement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CLimitData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CResultTestGroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CMtiData2.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/measurement_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/group_test.cpp)
