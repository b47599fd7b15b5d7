# Configuration editors: measurement settings, test-guide options, the exposure list and
# grid, the dosimeter and mAs-input settings, embedded by the configuration pages.
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
