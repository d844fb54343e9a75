# Helpers that keep each subsystem folder's CMakeLists to one or two lines.

# Warnings are errors in our own code only; JUCE and system headers are included as system headers.
function(pyrane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# pyrane_add_library(name [DEPS lib...] [JUCE]): a static library of every source in the
# calling folder (recursively), with the project root as include root ("core/String.h").
# JUCE adds the JUCE headers (no JUCE sources: the deliverables and tests compile JUCE once).
function(pyrane_add_library name)
    cmake_parse_arguments(ARG "JUCE" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "\\.h$")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    # A subfolder with a CMakeLists.txt of its own is a library of its own.
    file(GLOB_RECURSE nested LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file IN LISTS nested)
        get_filename_component(subfolder ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/")
        list(FILTER headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/")
    endforeach()
    if(NOT sources)
        # Header-only so far (or still empty): an interface library with the same name.
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        if(ARG_JUCE)
            target_link_libraries(${name} INTERFACE pyrane_juce_headers)
        endif()
        return()
    endif()
    add_library(${name} STATIC ${sources} ${headers})
    # Linked whole into each deliverable, nothing of ours is looked up from outside: hidden
    # symbols stay out of the plug-ins' export tables and, unlike interposable ones, may be
    # inlined within their own file (the instruction-set builds of the kernels rely on that).
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_JUCE)
        target_link_libraries(${name} PUBLIC pyrane_juce_headers)
    endif()
    pyrane_warnings(${name})
endfunction()

# pyrane_add_tests(folder [DEPS lib...] [JUCE] [GUI] [LABEL label] [ENVIRONMENT VAR=value...]): one
# GoogleTest program per tests/ folder from its *.cpp files, plus a second program from its
# *Concurrency*.cpp files labelled "tsan". Every test carries the folder's label (or LABEL); a JUCE
# assertion fails the test. GUI programs run on a private Xvfb display with JUCE's GUI initialised.
function(pyrane_add_tests folder)
    cmake_parse_arguments(ARG "JUCE;GUI" "LABEL" "DEPS;ENVIRONMENT" ${ARGN})
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB tsan CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Concurrency*.cpp)
    set(plain ${all})
    if(tsan)
        list(REMOVE_ITEM plain ${tsan})
    endif()
    set(extra)
    set(test_main GTest::gtest_main)
    if(ARG_JUCE)
        set(extra pyrane_juce)
    endif()
    if(ARG_GUI)
        set(extra pyrane_juce)
        set(test_main pyrane_gui_test_main)
    endif()
    foreach(kind plain tsan)
        if(NOT ${kind})
            continue()
        endif()
        set(exe ${folder}_tests)
        set(labels ${folder})
        if(ARG_LABEL)
            set(labels ${ARG_LABEL})
        endif()
        if(kind STREQUAL "tsan")
            set(exe ${folder}_concurrency_tests)
            list(APPEND labels tsan)
        endif()
        add_executable(${exe} ${${kind}})
        target_link_libraries(${exe} PRIVATE ${ARG_DEPS} ${extra} pyrane_test_support ${test_main} GTest::gmock)
        pyrane_warnings(${exe})
        gtest_discover_tests(${exe}
            DISCOVERY_TIMEOUT 60
            PROPERTIES FAIL_REGULAR_EXPRESSION "JUCE Assertion failure")
        # A list does not pass through gtest_discover_tests' PROPERTIES intact (two labels would
        # shift every later property), so a script that ctest reads after the discovered tests
        # sets the labels and the environment.
        set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
        set(environment "PYRANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "PYRANE_ARTEFACTS_DIR=${PROJECT_BINARY_DIR}/artefacts"
                        ${ARG_ENVIRONMENT})
        file(WRITE ${label_script}
            "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${labels}\"\n"
            "                       ENVIRONMENT \"${environment}\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    endforeach()
endfunction()

# pyrane_add_fuzzer(name SOURCE file [DEPS lib...] [CORPUS dir] [MAX_LEN bytes]): a libFuzzer
# target, built only with PYRANE_FUZZ=ON (clang, together with PYRANE_SANITIZE). CI's sanitizer
# job runs each for a bounded time over its seed corpus, with inputs up to MAX_LEN bytes when
# given (else libFuzzer's own choice); see scripts/run-fuzzers.sh.
function(pyrane_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE;CORPUS;MAX_LEN" "DEPS" ${ARGN})
    if(NOT PYRANE_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    # A fuzz target loads no plug-in, so it takes the static sanitizer runtime: with the shared
    # one, libFuzzer's C++ runtime comes first in the library list and ASan refuses to start.
    target_link_options(${name} PRIVATE -fsanitize=fuzzer -static-libsan)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    pyrane_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY PYRANE_FUZZERS "${name}|$<TARGET_FILE:${name}>|${ARG_CORPUS}|${ARG_MAX_LEN}")
endfunction()
