# Result and waveform views: the waveform record and its printed chart, the result views.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/FoundationBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CWaveform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CPrinterXY.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CWaveformPrinter.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/waveform_test.cpp)
