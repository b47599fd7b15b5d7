# Shared build settings and helpers for every layer.

set(OVANT_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# The build type's flags and the sanitizers go on each target of ours rather than on the whole
# tree, so that test code can be built one way in the default and sanitizer presets: a second
# preset then finds the tests' objects in the compiler cache.
# The default preset's debug information is lines and functions (-g1), all that backtraces and
# the sanitizers' reports read: gcc's full -g at -O2 tracks every variable through the
# optimiser, a third of the build's time.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _ovant_config)
separate_arguments(OVANT_BUILD_FLAGS UNIX_COMMAND "${CMAKE_CXX_FLAGS_${_ovant_config}}")
set(CMAKE_CXX_FLAGS_${_ovant_config} "")
set(CMAKE_C_FLAGS_${_ovant_config} "")

set(OVANT_SANITIZE_FLAGS "")
if(OVANT_SANITIZE)
    string(REPLACE " " "" _ovant_san "${OVANT_SANITIZE}")
    set(OVANT_SANITIZE_FLAGS
        -fsanitize=${_ovant_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${_ovant_san})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND _ovant_san MATCHES "address")
        # clang links the sanitizer's run-time into each program unless told otherwise. Shared,
        # as gcc links it, it is loaded first and unloaded last: the leak check at exit then
        # comes after the libraries' static objects have handed back what they keep to the end
        # (the report's font caches). Programs find it by their run path.
        execute_process(
            COMMAND ${CMAKE_CXX_COMPILER}
                    -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
            OUTPUT_VARIABLE _ovant_san_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(OVANT_SANITIZER_RUNTIME_DIR ${_ovant_san_runtime} DIRECTORY)
        add_link_options(-shared-libsan)
        # gcc gives a library that exports C++ inline statics unique symbols, which keep it
        # loaded to the end of the process (every library of ours but the protocol library,
        # whose version script keeps them local); clang does not. A library of clang's would
        # leave at its last close, and what its statics and the system libraries it brought in
        # hold would then be reported as leaks that no gcc build has. They stay loaded as
        # gcc's do; a library that leaves at its last close in both says so (OVANT_UNLOADS).
        set(OVANT_KEEP_LIBRARIES_LOADED ON)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND _ovant_san STREQUAL "thread")
        # clang has the thread sanitizer's run-time only as a static library, which it links
        # into programs alone: a library then could not link whole (-Wl,--no-undefined). The
        # system compiler's shared run-time serves the same instrumentation, as gcc links it.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                        OUTPUT_VARIABLE _ovant_san_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${_ovant_san_runtime}")
            message(FATAL_ERROR "the thread sanitizer's shared run-time (libtsan.so, the gcc "
                                "package's) is not installed")
        endif()
        add_link_options(-fno-sanitize-link-runtime ${_ovant_san_runtime})
    endif()
endif()

# Build outputs in one folder so programs find the shared libraries of the system.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Found relative to each program and library ($ORIGIN), so a copy of bin/ and lib/ loads its own
# libraries, never the build's.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "\$ORIGIN/../lib" ${OVANT_SANITIZER_RUNTIME_DIR})

include(TestShards)

# Test code is compiled by one compiler in every preset: clang when there is one (the address
# sanitizer's compiler, which builds test code in about 60 % of gcc's time), else CMake's own
# first choice. The address sanitizer's preset then finds the tests' objects in the compiler
# cache, and the tests need not suit two compilers. Each build's own compiler links them with
# its libraries and run-time, as it links any object of the same standard library; the thread
# sanitizer's objects call its run-time by the interface both compilers' instrumentation
# shares. A check of the syntax alone makes no objects to share.
if(OVANT_TESTS AND NOT OVANT_SYNTAX_ONLY)
    find_program(OVANT_TEST_CXX NAMES clang++ c++ g++ DOC "The compiler of the tests' own code")
    set(OVANT_TEST_LAUNCHER "")
    if(OVANT_TEST_CXX)
        file(REAL_PATH ${OVANT_TEST_CXX} _ovant_test_cxx)
        file(REAL_PATH ${CMAKE_CXX_COMPILER} _ovant_cxx)
        if(NOT _ovant_test_cxx STREQUAL _ovant_cxx)
            set(OVANT_TEST_LAUNCHER ${OVANT_DEPFILE_LAUNCHER} bash
                                    ${CMAKE_CURRENT_LIST_DIR}/test_compiler.sh)
            if(OVANT_CCACHE)
                list(APPEND OVANT_TEST_LAUNCHER ${OVANT_CCACHE})
            endif()
            list(APPEND OVANT_TEST_LAUNCHER ${OVANT_TEST_CXX} --)
        endif()
    endif()
endif()

# Eight sources of a target are compiled as one unit (the headers they share are read once).
# -DOVANT_UNITY=OFF, or CMake's own -DCMAKE_UNITY_BUILD=OFF, compiles each source alone, which
# shows a source that leans on what another of its unit included.
set(OVANT_UNITY ON CACHE BOOL "Compile the sources of a target eight to a unit")
if(OVANT_UNITY AND (NOT DEFINED CMAKE_UNITY_BUILD OR CMAKE_UNITY_BUILD))
    set(OVANT_UNITY_BUILD ON)
else()
    set(OVANT_UNITY_BUILD OFF)
endif()

# Read first in every C++ source of ours: std::to_string of a floating value, which writes
# through the C library's locale, is refused by the compiler (its deprecation is an error).
set(OVANT_NUMBER_RULES "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/locale_free_numbers.h"
                       -Werror=deprecated-declarations)

# The coverage libFuzzer steers by: -fsanitize=fuzzer's but its table of each branch's address,
# which only names new code in the fuzzers' log. In the build that serves the sanitizers' tests
# too, that table made every program start relocate, fault in and leak-scan a pointer per branch
# (the test library's 1.8 MB): a tenth of the app cases' processor time. libFuzzer takes either
# all modules with the table or none, so the fuzz targets' own code goes without it as well.
set(OVANT_FUZZ_COVERAGE
    -fsanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,stack-depth)

# ovant_target_defaults(target): warnings, standard, build type, sanitizers and the rule of
# numbers for a target of ours.
function(ovant_target_defaults target)
    target_compile_options(${target} PRIVATE ${OVANT_WARNINGS} ${OVANT_BUILD_FLAGS}
                                             ${OVANT_SANITIZE_FLAGS} ${OVANT_NUMBER_RULES})
    # Coverage for the libraries the fuzz targets link (a fuzz target's own driver is linked
    # per target). Programs and test code go without: the fuzzers never run them.
    get_target_property(_type ${target} TYPE)
    if(OVANT_FUZZ AND NOT _type STREQUAL "EXECUTABLE")
        target_compile_options(${target} PRIVATE ${OVANT_FUZZ_COVERAGE})
    endif()
    if(OVANT_KEEP_LIBRARIES_LOADED AND _type STREQUAL "SHARED_LIBRARY")
        target_link_options(${target} PRIVATE
                            $<$<NOT:$<BOOL:$<TARGET_PROPERTY:OVANT_UNLOADS>>>:-Wl,-z,nodelete>)
    endif()
    target_compile_features(${target} PUBLIC cxx_std_20)
    _ovant_unity_target(${target})
    if(NOT _type STREQUAL "EXECUTABLE" AND NOT OVANT_SANITIZE)
        get_directory_property(_checked OVANT_HEADER_LIBRARIES)
        if(NOT _checked)
            cmake_language(DEFER CALL ovant_check_headers)
        endif()
        set_property(DIRECTORY APPEND PROPERTY OVANT_HEADER_LIBRARIES ${target})
        if(NOT TARGET headers)
            add_custom_target(headers)
        endif()
    endif()
    # Eight sources are compiled as one unit, so the headers they share are read once: names
    # in a source's anonymous namespace must not repeat those of another source of its target.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${OVANT_UNITY_BUILD}
                                               UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# The least time-out of a test. It catches a case that hangs, not a slow machine: on a machine
# whose cores others keep busy, or that shows more cores than it gives, the cases run many times
# slower than here (a shard of 30 s took 220 s), and each case's own waits are bounded anyway.
set(OVANT_LEAST_TIMEOUT 600)

# ovant_add_tests(target LABEL label SOURCES ... LIBS ...): one GoogleTest binary, run by
# CTest under the layer's label in one or more processes (shards, `<target>.<i>of<n>`, or
# `<target>` alone), each
# running every n-th case (GoogleTest's own sharding): a process per case cost more in start-up
# than the cases themselves under the sanitizers. cmake/TestShards.cmake says, per binary, how
# many shards (SHARDS, 0: none), about how long one takes (SHARD_SECONDS), which cases need a
# process of their own (OWN_PROCESS: GoogleTest filters; those run as CTest tests of their own,
# named as the case, and the shards leave them out) and which race only between processes
# (BETWEEN_PROCESSES: the thread sanitizer sees nothing of such a race, so its build leaves
# them out; every other build runs them).
function(ovant_add_tests target)
    if(NOT OVANT_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;SHARDS;SHARD_SECONDS"
                          "SOURCES;LIBS;OWN_PROCESS;BETWEEN_PROCESSES" ${ARGN}
                          ${OVANT_TESTS_${target}})
    add_executable(${target} ${ARG_SOURCES})
    # Eight test sources are compiled as one unit, so the test framework's headers are read
    # once for them: they took most of the tests' build time. Names in a test file's anonymous
    # namespace must not repeat those of another file of its binary.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${OVANT_UNITY_BUILD}
                                               UNITY_BUILD_BATCH_SIZE 8 OVANT_TEST_CODE ON)
    _ovant_unity_target(${target})
    # Our own main: GoogleTest's, and a case fails when a step that goes on passed over a fault.
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ovant_test_main)
    # Test code is built one way in the default and address-sanitizer presets: unoptimised and
    # uninstrumented. An optimised build optimises the libraries under test, and the sanitizers
    # check those libraries (their run-time is linked in); optimising or instrumenting the
    # tests' own code doubled their build time for nothing, and one way lets the second preset
    # take the objects from the compiler cache. The thread sanitizer must see the tests' own
    # synchronisation, so its builds keep them instrumented.
    target_compile_options(${target} PRIVATE ${OVANT_WARNINGS} -O0 -g)
    if(OVANT_SANITIZE MATCHES "thread")
        target_compile_options(${target} PRIVATE ${OVANT_SANITIZE_FLAGS})
    endif()
    if(OVANT_TEST_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${OVANT_TEST_LAUNCHER}")
    endif()
    # The tests' code reads Qt's headers one way in every preset too: Qt adds QT_NO_DEBUG to
    # every build type but Debug, and names the build folder for QFINDTESTDATA, which no test
    # uses.
    target_compile_definitions(${target} PRIVATE QT_NO_DEBUG)
    set_target_properties(${target} PROPERTIES QT_TESTCASE_BUILDDIR ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_features(${target} PUBLIC cxx_std_20)
    # One target per label builds every test binary of that label (and what it declares it
    # needs), so a preset that runs only some labels builds only those; `tests` builds them all.
    if(NOT TARGET tests)
        add_custom_target(tests)
    endif()
    if(NOT TARGET tests.${ARG_LABEL})
        add_custom_target(tests.${ARG_LABEL})
        add_dependencies(tests tests.${ARG_LABEL})
    endif()
    add_dependencies(tests.${ARG_LABEL} ${target})

    if(NOT DEFINED ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    if(NOT ARG_SHARD_SECONDS)
        set(ARG_SHARD_SECONDS 10)
    endif()
    math(EXPR _timeout "${ARG_SHARD_SECONDS} * 5")
    if(_timeout LESS OVANT_LEAST_TIMEOUT)
        set(_timeout ${OVANT_LEAST_TIMEOUT})
    endif()
    set(_environment
        "OVANT_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" "GTEST_TOTAL_SHARDS=${ARG_SHARDS}")
    # The sanitizers' loader does not search our run path for libraries loaded by name.
    set(_modification "LD_LIBRARY_PATH=path_list_prepend:${CMAKE_BINARY_DIR}/lib")
    set(_left_out ${ARG_OWN_PROCESS})
    if(OVANT_SANITIZE MATCHES "thread")
        list(APPEND _left_out ${ARG_BETWEEN_PROCESSES})
    endif()
    if(_left_out)
        # Appended to the caller's GTEST_FILTER, so that one case is still chosen by name.
        list(JOIN _left_out ":" _left_out)
        list(APPEND _modification "GTEST_FILTER=string_append:-${_left_out}")
    endif()
    set(_shard 0)
    while(_shard LESS ARG_SHARDS)
        math(EXPR _index "${_shard}")
        math(EXPR _shard "${_shard} + 1")
        set(_name ${target})
        if(ARG_SHARDS GREATER 1)
            set(_name ${target}.${_shard}of${ARG_SHARDS})
        endif()
        add_test(NAME ${_name} COMMAND ${target})
        set_tests_properties(${_name} PROPERTIES
            LABELS ${ARG_LABEL} TIMEOUT ${_timeout} COST ${ARG_SHARD_SECONDS}
            ENVIRONMENT "${_environment};GTEST_SHARD_INDEX=${_index}"
            ENVIRONMENT_MODIFICATION "${_modification}"
            # A case that finds it cannot share the process says so; a shard must not pass
            # over it as skipped.
            FAIL_REGULAR_EXPRESSION "needs a process of its own")
    endwhile()
    if(ARG_OWN_PROCESS)
        # Listed when CTest starts; taken as twice a shard, so that they start early.
        list(JOIN ARG_OWN_PROCESS ":" _own)
        math(EXPR _cost "${ARG_SHARD_SECONDS} * 2")
        gtest_discover_tests(${target}
            TEST_PREFIX ${target}.
            TEST_FILTER "${_own}"
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT ${OVANT_LEAST_TIMEOUT}
            PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${_timeout} COST ${_cost}
            ENVIRONMENT "OVANT_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
            ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=path_list_prepend:${CMAKE_BINARY_DIR}/lib")
    endif()
endfunction()

# ovant_add_fuzzer(target SOURCES ... LIBS ...): a libFuzzer target, built only with OVANT_FUZZ.
# Each one is also run briefly as a test over its seed corpus, so CI keeps it working. COST:
# about how many seconds its run takes, for a run that takes much longer than the others: CTest
# starts it first, rather than leave it running alone at the end.
function(ovant_add_fuzzer target)
    if(NOT OVANT_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;CORPUS;RUNS;COST" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    ovant_target_defaults(${target})
    target_compile_options(${target} PRIVATE ${OVANT_FUZZ_COVERAGE})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    if(OVANT_SANITIZER_RUNTIME_DIR)
        # The fuzzer driver after the program's own objects: -fsanitize=fuzzer would link the
        # C++ library ahead of the shared sanitizer run-time, which must come first.
        target_link_libraries(${target} PRIVATE
            ${OVANT_SANITIZER_RUNTIME_DIR}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a)
    else()
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    endif()
    add_dependencies(fuzzers ${target})
    # RUNS: fewer runs for a target whose every input does much work.
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    # A fixed seed, from an empty work folder in the build tree (the seed corpus is only read):
    # a run over the same code and corpus finds the same inputs, however busy the machine.
    set(_args -seed=1 -runs=${ARG_RUNS} -max_len=4096)
    if(ARG_CORPUS)
        list(APPEND _args ${ARG_CORPUS})
    endif()
    add_test(NAME fuzz.${target}
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz_run.sh $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${target}.corpus
            ${CMAKE_CURRENT_BINARY_DIR}/${target}.findings ${_args})
    if(NOT ARG_COST)
        set(ARG_COST 5)
    endif()
    set_tests_properties(fuzz.${target} PROPERTIES LABELS "${ARG_LABEL};fuzz" TIMEOUT 300
                                                   COST ${ARG_COST})
endfunction()

# ovant_add_benchmark(target SOURCES ... LIBS ...): a Google Benchmark program (not a test).
function(ovant_add_benchmark target)
    if(NOT OVANT_BENCHMARKS)
        return()
    endif()
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    # No test build makes it, so no unity build compiles any of its sources alone.
    set_target_properties(${target} PROPERTIES OVANT_BUILT_BY_TESTS OFF)
    ovant_target_defaults(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# _ovant_unity_target(target): where each source is compiled alone for its syntax (the nounity
# preset), the target's sources that its unity build compiles first in their batch are left out:
# nothing stands before them there, so the unity build compiles each of them alone already (the
# test builds make every target but the benchmarks).
function(_ovant_unity_target target)
    get_target_property(_built ${target} OVANT_BUILT_BY_TESTS)
    if(NOT OVANT_SYNTAX_ONLY OR OVANT_UNITY_BUILD OR _built STREQUAL "OFF")
        return()
    endif()
    get_directory_property(_targets OVANT_UNITY_TARGETS)
    if(NOT _targets)
        cmake_language(DEFER CALL _ovant_leave_unity_firsts)
    endif()
    set_property(DIRECTORY APPEND PROPERTY OVANT_UNITY_TARGETS ${target})
endfunction()

# _ovant_absolute_sources(target out): the target's sources, each named by its full path.
function(_ovant_absolute_sources target out)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_source_dir ${target} SOURCE_DIR)
    set(_absolute "")
    foreach(_source IN LISTS _sources)
        if(NOT IS_ABSOLUTE ${_source})
            set(_source ${_source_dir}/${_source})
        endif()
        list(APPEND _absolute ${_source})
    endforeach()
    set(${out} ${_absolute} PARENT_SCOPE)
endfunction()

# _ovant_unity_sources(target out): the sources of target its unity build batches, in the order
# CMake batches them (C++ sources; header-only ones and those CMake keeps out of the unity build
# aside); empty when a source is a generator expression, whose batch cannot be told here.
function(_ovant_unity_sources target out)
    _ovant_absolute_sources(${target} _sources)
    set(_batched "")
    foreach(_source IN LISTS _sources)
        if(_source MATCHES "\\$<")
            set(${out} "" PARENT_SCOPE)
            return()
        endif()
        get_source_file_property(_header_only ${_source} TARGET_DIRECTORY ${target}
                                 HEADER_FILE_ONLY)
        # CMake compiles alone a source of its own flags, definitions or include folders too.
        set(_kept_out OFF)
        foreach(_property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS
                          COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(_value ${_source} TARGET_DIRECTORY ${target} ${_property})
            if(_value)
                set(_kept_out ON)
            endif()
        endforeach()
        if(_source MATCHES "\\.(cpp|cc|cxx)$" AND NOT _header_only AND NOT _kept_out)
            list(APPEND _batched ${_source})
        endif()
    endforeach()
    set(${out} ${_batched} PARENT_SCOPE)
endfunction()

# _ovant_leave_unity_firsts(): deferred to the end of a folder, once its targets are whole:
# each source first in a batch of eight (UNITY_BUILD_BATCH_SIZE) is left out of the check, but
# one that two targets compile (each may batch it elsewhere).
function(_ovant_leave_unity_firsts)
    get_directory_property(_targets OVANT_UNITY_TARGETS)
    set(_seen "")
    set(_twice "")
    foreach(_target IN LISTS _targets)
        _ovant_unity_sources(${_target} _sources)
        foreach(_source IN LISTS _sources)
            if(_source IN_LIST _seen)
                list(APPEND _twice ${_source})
            endif()
            list(APPEND _seen ${_source})
        endforeach()
    endforeach()
    foreach(_target IN LISTS _targets)
        _ovant_unity_sources(${_target} _sources)
        list(LENGTH _sources _count)
        set(_index 0)
        while(_index LESS _count)
            list(GET _sources ${_index} _source)
            if(NOT _source IN_LIST _twice)
                set_source_files_properties(${_source} TARGET_DIRECTORY ${_target} PROPERTIES
                                            HEADER_FILE_ONLY ON OVANT_ALONE_IN_UNITY ON)
            endif()
            math(EXPR _index "${_index} + 8")
        endwhile()
    endforeach()
    foreach(_target IN LISTS _targets)
        get_target_property(_test_code ${_target} OVANT_TEST_CODE)
        if(_test_code AND TARGET test_framework_pch)
            _ovant_take_precompiled_framework(${_target})
        endif()
    endforeach()
endfunction()

# ovant_precompile_test_framework(): where each source is compiled alone for its syntax (the
# nounity preset, by clang), GoogleTest's header, and GoogleMock's with it, are precompiled
# once (test_framework_pch): reading them was about half of a test source's time there. The
# flags are those that change what a test source's compile reads (ovant_add_tests): a flag
# that differs makes clang refuse the precompiled file, never read it otherwise.
function(ovant_precompile_test_framework)
    if(NOT OVANT_SYNTAX_ONLY OR OVANT_UNITY_BUILD OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    set(_dir ${CMAKE_BINARY_DIR}/test_framework)
    set(_definitions "$<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_DEFINITIONS>")
    set(_standard ${CMAKE_CXX20_STANDARD_COMPILE_OPTION})
    if(NOT DEFINED CMAKE_CXX_EXTENSIONS OR CMAKE_CXX_EXTENSIONS)
        set(_standard ${CMAKE_CXX20_EXTENSION_COMPILE_OPTION})
    endif()
    set(_flags ${_standard} -O0 -g -DQT_NO_DEBUG "$<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>"
               "$<$<NOT:$<STREQUAL:${_definitions},>>:-D$<JOIN:${_definitions},$<SEMICOLON>-D>>")
    set(_made "")
    foreach(_framework gtest gmock)
        set(_text "#include <gtest/gtest.h>\n")
        if(_framework STREQUAL "gmock")
            set(_text "#include <gmock/gmock.h>\n${_text}")
        endif()
        file(CONFIGURE OUTPUT ${_dir}/${_framework}.h CONTENT "${_text}")
        # For a program's code (CMAKE_POSITION_INDEPENDENT_CODE), and for code that Qt's
        # targets make position-independent.
        foreach(_code pie pic)
            string(TOUPPER ${_code} _kind)
            add_custom_command(
                OUTPUT ${_dir}/${_framework}-${_code}.pch
                COMMAND ${CMAKE_CXX_COMPILER} ${_flags} ${CMAKE_CXX_COMPILE_OPTIONS_${_kind}}
                        -Xclang -fno-pch-timestamp -x c++-header ${_dir}/${_framework}.h -o ${_dir}/${_framework}-${_code}.pch
                DEPENDS ${_dir}/${_framework}.h
                COMMENT "Precompiling ${_framework} for the test sources compiled alone (${_code})"
                COMMAND_EXPAND_LISTS VERBATIM)
            list(APPEND _made ${_dir}/${_framework}-${_code}.pch)
        endforeach()
    endforeach()
    add_custom_target(test_framework_pch DEPENDS ${_made})
endfunction()

# _ovant_take_precompiled_framework(target): each source of the test target compiled alone
# that begins with the compiler's own headers (the standard library's, the system's and the
# framework's), the first of the framework's among them, reads that one precompiled instead:
# it sees what it sees alone, in an order that no header of those depends on. A source that
# includes a header of ours, defines or tests anything first, or never includes the framework
# reads it as written, so one that leans on another's include of the framework still fails.
function(_ovant_take_precompiled_framework target)
    _ovant_position_independent(${target} _pic)
    set(_code pie)
    if(_pic)
        set(_code pic)
    endif()
    _ovant_absolute_sources(${target} _sources)
    foreach(_source IN LISTS _sources)
        get_source_file_property(_header_only ${_source} TARGET_DIRECTORY ${target}
                                 HEADER_FILE_ONLY)
        if(NOT _source MATCHES "\\.cpp$" OR _header_only OR NOT EXISTS ${_source})
            continue()
        endif()
        _ovant_framework_first(${_source} _framework)
        if(_framework)
            set(_pch ${CMAKE_BINARY_DIR}/test_framework/${_framework}-${_code}.pch)
            set_source_files_properties(${_source} TARGET_DIRECTORY ${target} PROPERTIES
                                        COMPILE_OPTIONS "-include-pch;${_pch}"
                                        OBJECT_DEPENDS ${_pch})
        endif()
    endforeach()
    add_dependencies(${target} test_framework_pch)
endfunction()

# _ovant_position_independent(target out): whether a library the target links, however deep,
# asks its users for position-independent code (-fPIC, as Qt's do), which then stands after
# the program's own -fPIE.
function(_ovant_position_independent target out)
    set(${out} FALSE PARENT_SCOPE)
    get_target_property(_pending ${target} LINK_LIBRARIES)
    set(_seen "")
    while(_pending)
        list(POP_FRONT _pending _library)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _library "${_library}")
        if(NOT TARGET ${_library} OR _library IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_library})
        get_target_property(_options ${_library} INTERFACE_COMPILE_OPTIONS)
        if("-fPIC" IN_LIST _options)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        get_target_property(_linked ${_library} INTERFACE_LINK_LIBRARIES)
        if(_linked)
            list(APPEND _pending ${_linked})
        endif()
    endwhile()
endfunction()

# _ovant_framework_first(source out): gmock or gtest when the source's first lines (comments
# aside) are includes of the compiler's own headers, up to GoogleMock's or GoogleTest's own;
# else empty. Read when the build is configured: a source changed reconfigures it.
function(_ovant_framework_first source out)
    set(${out} "" PARENT_SCOPE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} _text LIMIT 8192)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" _text "${_text}")
    string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
    # One include of <...> a line, blank lines between.
    while(_text MATCHES "^[ \t\r\n]*#[ \t]*include[ \t]*<([^>\n]+)>[ \t\r]*\n")
        set(_name ${CMAKE_MATCH_1})
        string(LENGTH "${CMAKE_MATCH_0}" _length)
        string(SUBSTRING "${_text}" ${_length} -1 _text)
        if(_name STREQUAL "gmock/gmock.h" OR _name STREQUAL "gtest/gtest.h")
            string(REGEX REPLACE "/.*" "" _framework "${_name}")
            set(${out} ${_framework} PARENT_SCOPE)
            return()
        endif()
        set(_own FALSE)
        foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
            if(EXISTS ${_dir}/${_name})
                set(_own TRUE)
                break()
            endif()
        endforeach()
        if(NOT _own)
            return()
        endif()
    endwhile()
endfunction()

# ovant_check_headers(): each header of the libraries made in this folder (outside tests/ and
# folders of their own CMakeLists.txt) compiled alone, one unit a header, with the include
# folders, definitions and linked libraries of the folder's libraries: a header that compiles
# only after another's includes fails the build. Deferred to the end of the folder, once its
# libraries are whole; `headers` builds them all. Where each source is compiled alone too (the
# nounity preset, which scripts/compile_alone.sh builds with `headers`), a header that a source
# of these libraries includes first is compiled alone by that source, and gets no unit.
function(ovant_check_headers)
    get_directory_property(_libraries OVANT_HEADER_LIBRARIES)
    set(_folder ${CMAKE_CURRENT_SOURCE_DIR})
    list(GET _libraries 0 _first)
    set(_check headers.${_first})
    set(_first_included "")
    if(OVANT_SYNTAX_ONLY AND NOT OVANT_UNITY_BUILD)
        foreach(_library IN LISTS _libraries)
            _ovant_first_includes(${_library} _first_included)
        endforeach()
    endif()
    file(GLOB_RECURSE _headers RELATIVE ${_folder} CONFIGURE_DEPENDS ${_folder}/*.h)
    set(_units "")
    foreach(_header IN LISTS _headers)
        get_filename_component(_above ${_header} DIRECTORY)
        set(_own FALSE)
        while(_above)
            if(EXISTS ${_folder}/${_above}/CMakeLists.txt)
                set(_own TRUE)
            endif()
            get_filename_component(_above ${_above} DIRECTORY)
        endwhile()
        get_filename_component(_real ${_folder}/${_header} REALPATH)
        if(_own OR _header MATCHES "(^|/)tests/" OR _real IN_LIST _first_included)
            continue()
        endif()
        string(MAKE_C_IDENTIFIER ${_header} _unit)
        set(_unit ${CMAKE_CURRENT_BINARY_DIR}/headers/${_unit}.cpp)
        file(CONFIGURE OUTPUT ${_unit} CONTENT "#include \"${_folder}/${_header}\"\n")
        list(APPEND _units ${_unit})
    endforeach()
    if(NOT _units)
        return()
    endif()
    add_library(${_check} OBJECT EXCLUDE_FROM_ALL ${_units})
    set_target_properties(${_check} PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${_check} PRIVATE ${OVANT_WARNINGS} -O0)
    target_compile_features(${_check} PRIVATE cxx_std_20)
    foreach(_library IN LISTS _libraries)
        target_include_directories(${_check} PRIVATE
                                   $<TARGET_PROPERTY:${_library},INCLUDE_DIRECTORIES>)
        target_compile_definitions(${_check} PRIVATE
                                   $<TARGET_PROPERTY:${_library},COMPILE_DEFINITIONS>)
        target_link_libraries(${_check} PRIVATE ${_library})
        get_target_property(_linked ${_library} LINK_LIBRARIES)
        if(_linked)
            target_link_libraries(${_check} PRIVATE ${_linked})
        endif()
    endforeach()
    add_dependencies(headers ${_check})
endfunction()

# _ovant_first_includes(library out): appends to the list out the real path of each header
# that a source of library includes before anything else (comments aside), found as the
# compiler finds it (a quoted name in the source's folder first, then in the library's own
# include folders); a source that starts otherwise, or whose first header is found elsewhere,
# adds nothing. What the sources start with is read when the build is configured: a source
# changed reconfigures it.
function(_ovant_first_includes library out)
    _ovant_absolute_sources(${library} _sources)
    get_target_property(_dirs ${library} INCLUDE_DIRECTORIES)
    set(_found ${${out}})
    foreach(_source IN LISTS _sources)
        get_source_file_property(_header_only ${_source} TARGET_DIRECTORY ${library}
                                 HEADER_FILE_ONLY)
        # A source the unity build compiles alone checks its first header as well.
        get_source_file_property(_alone ${_source} TARGET_DIRECTORY ${library}
                                 OVANT_ALONE_IN_UNITY)
        if(_alone)
            set(_header_only OFF)
        endif()
        if(NOT _source MATCHES "\\.cpp$" OR _header_only OR NOT EXISTS ${_source})
            continue()
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_source})
        file(READ ${_source} _text LIMIT 8192)
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" _text "${_text}")
        string(REGEX REPLACE "//[^\n]*" "" _text "${_text}")
        if(NOT _text MATCHES "^[ \t\r\n]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
            continue()
        endif()
        set(_name ${CMAKE_MATCH_2})
        set(_where "")
        if(CMAKE_MATCH_1 STREQUAL "\"")
            get_filename_component(_where ${_source} DIRECTORY)
        endif()
        foreach(_dir IN LISTS _where _dirs)
            if(NOT _dir MATCHES "\\$<" AND EXISTS ${_dir}/${_name})
                get_filename_component(_real ${_dir}/${_name} REALPATH)
                list(APPEND _found ${_real})
                break()
            endif()
        endforeach()
    endforeach()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()
