# Configuration editors: measurement settings, test-guide options, the exposure list and
# grid, the dosimeter and mAs-input settings, embedded by the configuration pages.
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/XFlexGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XImportWaveform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XMASSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XMeasureMentSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XTavrinSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XTestGuideSettings.cpp)
# Its quantities, declared in the class, hold units of its own anonymous namespace: only the
# unit the file is compiled as may say so without a warning.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/XTavrinSettings.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dosimeter_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editor_bad_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editor_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exposure_grid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exposure_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mas_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/page_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/measurement_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_guide_settings_test.cpp)
