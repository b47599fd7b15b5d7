# Result and waveform views: the waveform record and its printed chart, the result views.
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/CWaveform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/DrawnPictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CPrinterXY.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CWaveformPrinter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XDetailedResult.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/WaveformIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XDischargeWaveform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultListView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/XResultFlxGrid.cpp)
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

list(APPEND TESTLIB_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/waveform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/chart_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/detailed_result_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/waveform_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/list_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grid_view_test.cpp)

ovant_add_fuzzer(testlib_waveform_fuzzer LABEL testlib
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/waveform_fuzzer.cpp
    LIBS OvantHalvexTest host_report_testing
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
ovant_add_benchmark(testlib_waveform_benchmark
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/waveform_benchmark.cpp
    LIBS OvantHalvexTest host_report_testing)
