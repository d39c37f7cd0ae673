# engine_module(<target> <folder>): a static library made of the sources directly in <folder>
# (sub-folders are modules of their own). A folder with no sources yet gets an empty one, so
# that every module exists and others can link it before its first file lands.
function(engine_module target folder)
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  if(NOT sources)
    set(empty ${PROJECT_BINARY_DIR}/empty/${target}.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${folder}/ has no sources yet.\n")
    endif()
    set(sources ${empty})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  # Subsystems call each other both ways (an entity owns its body, a body reports to its
  # entity), so the static libraries form cycles: let the linker pass over them often enough.
  set_target_properties(${target} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
endfunction()
