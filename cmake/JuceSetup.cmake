# JUCE 7 from Debian. Our libraries see JUCE's headers only (pyrane_juce_headers); JUCE's
# sources are compiled once for tests, tools and benchmarks (pyrane_juce) and once inside the
# plug-in deliverables, always with the same modules and settings.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PYRANE_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PYRANE_CURL REQUIRED IMPORTED_TARGET libcurl)

set(PYRANE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_cryptography
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils
    juce_graphics juce_gui_basics juce_gui_extra juce_dsp)

# Keep JUCE's headers out of our warnings.
foreach(module IN LISTS PYRANE_JUCE_MODULES ITEMS juce_audio_plugin_client)
    set_property(TARGET ${module} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${JUCE_MODULES_DIR})
endforeach()

set(PYRANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

add_library(pyrane_juce_headers INTERFACE)
target_include_directories(pyrane_juce_headers SYSTEM INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(pyrane_juce_headers INTERFACE
    ${PYRANE_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
foreach(module IN LISTS PYRANE_JUCE_MODULES)
    target_compile_definitions(pyrane_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# JUCE compiled once for everything that is not a deliverable.
add_library(pyrane_juce STATIC)
target_link_libraries(pyrane_juce
    PRIVATE ${PYRANE_JUCE_MODULES}
    PUBLIC pyrane_juce_headers PkgConfig::PYRANE_ZLIB PkgConfig::PYRANE_CURL juce::pkgconfig_JUCE_IMG_LINUX_DEPS
           juce::juce_recommended_config_flags)
# Tests fail on a logged JUCE assertion; the deliverables keep JUCE's release behaviour.
target_compile_definitions(pyrane_juce PUBLIC JUCE_STANDALONE_APPLICATION=1 JUCE_LOG_ASSERTIONS=1)
