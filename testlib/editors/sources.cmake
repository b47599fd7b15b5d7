# Configuration editors: measurement settings, test-guide options, the exposure list and
# grid, the dosimeter and mAs-input settings, embedded by the configuration pages.
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/XTestGuideSettings.cpp)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_guide_settings_test.cpp)
