# The test library's foundation: shared procedures, value sets, the plug-in pointer, the
# dialog host, the timer form, list-view notices and the trace module.
include(${CMAKE_CURRENT_LIST_DIR}/trace/HalvexTrace.cmake)
halvex_add_trace_module(OvantHalvexTest OvantHalvexTest)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
                                                  ${CMAKE_CURRENT_LIST_DIR}/trace/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/CListView2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/FDialogWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/FrmTimer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/GGlobals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MLanguageID.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/MMiscUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/RegistrySettings.cpp)

# The test binary carries its own copy of the trace module, so its cases drive that copy.
list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/trace/mTrace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/forms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/globals_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/misc_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stub_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trace_test.cpp)
