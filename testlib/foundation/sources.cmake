# The test library's foundation: shared procedures, value sets, the plug-in pointer, the
# dialog host, the timer form and list-view notices; the trace module (trace/) is compiled in.
include(${PROJECT_SOURCE_DIR}/trace/HalvexTrace.cmake)
halvex_add_trace_module(OvantHalvexTest OvantHalvexTest)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/CListView2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/FDialogWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/FrmTimer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/GGlobals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MLanguageID.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MMiscUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/RegistrySettings.cpp)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/forms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/globals_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/misc_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stub_page.cpp)
