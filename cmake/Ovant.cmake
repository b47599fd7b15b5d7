# Shared build settings and helpers for every layer.

set(OVANT_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# The build type's flags and the sanitizers go on each target of ours rather than on the whole
# tree, so that test code can be built one way in the default and sanitizer presets: a second
# preset then finds the tests' objects in the compiler cache.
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
endif()

if(OVANT_FUZZ)
    # Coverage for the libraries the fuzzers link; the fuzzer driver is linked per target.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Build outputs in one folder so programs find the shared libraries of the system.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)

# ovant_target_defaults(target): warnings, standard, build type and sanitizers for a target
# of ours.
function(ovant_target_defaults target)
    target_compile_options(${target} PRIVATE ${OVANT_WARNINGS} ${OVANT_BUILD_FLAGS}
                                             ${OVANT_SANITIZE_FLAGS})
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# ovant_add_tests(target LABEL label SOURCES ... LIBS ...):
# one GoogleTest binary, each case registered with CTest under the layer's label.
function(ovant_add_tests target)
    if(NOT OVANT_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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
    target_compile_features(${target} PUBLIC cxx_std_20)
    # One target per label builds every test binary of that label (and what it declares it
    # needs), so a preset that runs only some labels builds only those.
    if(NOT TARGET tests.${ARG_LABEL})
        add_custom_target(tests.${ARG_LABEL})
    endif()
    add_dependencies(tests.${ARG_LABEL} ${target})
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120
        ENVIRONMENT "OVANT_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
        # The sanitizers' loader does not search our run path for libraries loaded by name.
        ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=path_list_prepend:${CMAKE_BINARY_DIR}/lib")
endfunction()

# ovant_add_fuzzer(target SOURCES ... LIBS ...): a libFuzzer target, built only with OVANT_FUZZ.
# Each one is also run briefly as a test over its seed corpus, so CI keeps it working.
function(ovant_add_fuzzer target)
    if(NOT OVANT_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    ovant_target_defaults(${target})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    add_dependencies(fuzzers ${target})
    # New inputs go to a work folder in the build tree; the seed corpus is only read.
    set(_work ${CMAKE_CURRENT_BINARY_DIR}/${target}.corpus)
    file(MAKE_DIRECTORY ${_work})
    # RUNS: fewer runs for a target whose every input does much work.
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    # A fixed seed: a run over the same code and corpus finds the same inputs.
    set(_args -seed=1 -runs=${ARG_RUNS} -max_len=4096 ${_work})
    if(ARG_CORPUS)
        list(APPEND _args ${ARG_CORPUS})
    endif()
    add_test(NAME fuzz.${target} COMMAND ${target} ${_args})
    set_tests_properties(fuzz.${target} PROPERTIES LABELS "${ARG_LABEL};fuzz" TIMEOUT 300)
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
    ovant_target_defaults(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
