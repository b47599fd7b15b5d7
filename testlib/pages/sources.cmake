# Configuration pages: one skeleton (ConfigPage) and the eight pages built on it.
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/ConfigPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/RadioPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/OtherPages.cpp)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/skeleton_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pages_test.cpp)
