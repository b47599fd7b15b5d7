# halvex_add_trace_module(target owner): compiles the trace module into target, with its own
# hidden copy of the module's state; owner names the library in the module's error lines.
#   include(${PROJECT_SOURCE_DIR}/trace/HalvexTrace.cmake)
#   halvex_add_trace_module(OvantHalvexKivo OvantHalvexKivo)
function(halvex_add_trace_module target owner)
    set(HALVEX_TRACE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    target_sources(${target} PRIVATE ${HALVEX_TRACE_DIR}/src/mTrace.cpp)
    target_include_directories(${target} PRIVATE ${HALVEX_TRACE_DIR}/include)
    target_compile_definitions(${target} PRIVATE "HALVEX_TRACE_OWNER=\"${owner}\"")
    target_link_libraries(${target} PRIVATE automation platform)
endfunction()
