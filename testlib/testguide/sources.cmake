# The test-guide window, its transparent caption control and the seam the test elements
# reach it through.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/XTransparent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/FHalvexTestGuide.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideColumns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideDetector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideMenu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/TestGuideWindow.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/testguide_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/power_watch_test.cpp)
# The window's tests stand fakes derived from the instrument's classes in for them.
list(APPEND TESTLIB_TEST_LIBS OvantHalvexKivo)
