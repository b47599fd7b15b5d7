# The configuration of an instrument test element (CConfigCommon) and its "PlugInData".
target_include_directories(OvantHalvexTest PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_sources(OvantHalvexTest PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/CConfigPersistence.cpp)
