# The SQLite3 Multiple Ciphers amalgamation, fetched by scripts/setup.sh into .deps/ (never
# committed). Built position-independent with every symbol hidden, so a host that loaded the
# system's plain libsqlite3 can never take over our calls.
set(PYRANE_SQLITE3MC_DIR ${PROJECT_SOURCE_DIR}/.deps/sqlite3mc CACHE PATH "Unpacked SQLite3 Multiple Ciphers amalgamation")
if(NOT EXISTS ${PYRANE_SQLITE3MC_DIR}/sqlite3.c)
    message(FATAL_ERROR "SQLite3 Multiple Ciphers amalgamation missing in ${PYRANE_SQLITE3MC_DIR}: run scripts/setup.sh")
endif()
add_library(sqlite3mc STATIC ${PYRANE_SQLITE3MC_DIR}/sqlite3.c)
target_include_directories(sqlite3mc SYSTEM PUBLIC ${PYRANE_SQLITE3MC_DIR})
target_compile_definitions(sqlite3mc
    PRIVATE "SQLITE_API=__attribute__((visibility(\"hidden\")))" SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION=1
            SQLITE_DQS=0 SQLITE_DEFAULT_FOREIGN_KEYS=1
    INTERFACE "SQLITE_API=__attribute__((visibility(\"hidden\")))")
target_compile_options(sqlite3mc PRIVATE -fvisibility=hidden -w)
set_target_properties(sqlite3mc PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
