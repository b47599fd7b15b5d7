# ovant_compiler_launcher([LAUNCHER...]): sets the C and C++ compilers' launcher (ccache, or
# none), and OVANT_DEPFILE_LAUNCHER, what goes before any other launcher. Ninja's reader of
# dependency files takes a single quote (and & ; < > ` * ? | ^ ") in a path for a separator:
# in a checkout or build folder whose path holds one it would find none of an object's files
# and rebuild every object on every build. There the compilers run through
# depfile_paths.sh, which names the build's and the sources' files relatively.
set(OVANT_DEPFILE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/depfile_paths.sh)
macro(ovant_compiler_launcher)
    set(OVANT_DEPFILE_LAUNCHER "")
    if("${CMAKE_SOURCE_DIR}/${CMAKE_BINARY_DIR}" MATCHES "['\"&;<>`*?|^]")
        file(RELATIVE_PATH _ovant_relative ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
        if(_ovant_relative STREQUAL "")
            set(_ovant_relative .)
        endif()
        set(OVANT_DEPFILE_LAUNCHER bash ${OVANT_DEPFILE_SCRIPT} ${CMAKE_BINARY_DIR}
                                   ${CMAKE_SOURCE_DIR} ${_ovant_relative})
    endif()
    set(_ovant_launcher ${OVANT_DEPFILE_LAUNCHER} ${ARGN})
    if(_ovant_launcher)
        set(CMAKE_C_COMPILER_LAUNCHER ${_ovant_launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${_ovant_launcher})
    endif()
endmacro()
