# Sanitizer and fuzzing flags apply to everything compiled in the tree, JUCE included,
# so that instrumented and uninstrumented code never mix.
if(PYRANE_SANITIZE AND PYRANE_TSAN)
    message(FATAL_ERROR "PYRANE_SANITIZE and PYRANE_TSAN are exclusive")
endif()
if(PYRANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The plug-in bundles are shared libraries: they and the programs that load them must
        # share one sanitizer runtime, which clang only links into executables by default.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                        OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
        add_link_options(-shared-libsan -Wl,-rpath,${asan_runtime_dir})
    endif()
endif()
if(PYRANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# lld links much faster than bfd; use it when present.
find_program(PYRANE_LLD ld.lld)
if(PYRANE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
