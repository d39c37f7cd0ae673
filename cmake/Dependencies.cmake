# Every library the engine links. Each module links the ones it uses PRIVATE, so a library's
# headers and symbols are reachable only from the folder that wraps it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenGL REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h PATH_SUFFIXES lua5.1 REQUIRED)
find_program(TOLUA_EXECUTABLE NAMES tolua++5.1 REQUIRED)

find_library(RECAST_LIBRARY NAMES Recast REQUIRED)
find_library(DETOUR_LIBRARY NAMES Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY NAMES DetourCrowd REQUIRED)
find_library(DEBUG_UTILS_LIBRARY NAMES DebugUtils REQUIRED)
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)

# Libraries found without a target of their own get one.
add_library(engine_lib_lua INTERFACE)
target_include_directories(engine_lib_lua SYSTEM INTERFACE ${TOLUA_INCLUDE_DIR})
target_link_libraries(engine_lib_lua INTERFACE ${TOLUA_LIBRARY} PkgConfig::LUA)

add_library(engine_lib_recast INTERFACE)
target_include_directories(engine_lib_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(engine_lib_recast INTERFACE
  ${DETOUR_CROWD_LIBRARY} ${DETOUR_LIBRARY} ${RECAST_LIBRARY} ${DEBUG_UTILS_LIBRARY})

add_library(engine_lib_gl INTERFACE)
target_link_libraries(engine_lib_gl INTERFACE PkgConfig::GLEW OpenGL::GL)

# Every library at once, for tests and benchmarks that check or measure against the raw library.
add_library(engine_deps INTERFACE)
target_link_libraries(engine_deps INTERFACE
  PkgConfig::SDL2 engine_lib_gl engine_lib_lua PkgConfig::MINIZIP ZLIB::ZLIB PkgConfig::FREETYPE
  PkgConfig::OPENAL PkgConfig::ENET PkgConfig::BULLET engine_lib_recast Threads::Threads)
