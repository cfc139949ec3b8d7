# Every layer is one static library made of the sources in its directory and its sub-folders
# (globbed, so adding a file needs no CMake edit; tests/, fuzz/ and bench/ are not part of it).
# Files whose name holds "_w32" use windows.h and are built only in the cross tree; everything
# else is platform-neutral and is built and tested on the host too.
# Tests: <layer>/tests/*.cpp and <layer>/<sub-folder>/tests/*.cpp make one test binary per layer
# (one Wine start each).
# Fuzz targets: <layer>/fuzz/*.cpp, one libFuzzer binary per file (host build with clang).
#
# The layers and what each may use (ARCHITECTURE.md, "Layers"). A layer may use the layers it
# names and, through them, theirs; nothing else. Both the includes and the link hold to it:
# each layer's #include lines are checked before it compiles, and each layer is linked whole
# against only what it may use, so a call into a higher layer fails the build.
set(ENGINE_LAYER_USES_base "")
set(ENGINE_LAYER_USES_ui base)
set(ENGINE_LAYER_USES_core ui zimlib)
set(ENGINE_LAYER_USES_dialogs core)
set(ENGINE_LAYER_USES_backends dialogs)
set(ENGINE_LAYER_USES_script backends)
set(ENGINE_LAYER_USES_app script)
# The archive library's folder: its API header only (zim.lib is a DLL of its own).
set(ENGINE_LAYER_USES_zimlib "")
set(ENGINE_LAYER_NAMES base ui core dialogs backends script app zimlib)

set(ENGINE_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)
set_property(GLOBAL PROPERTY ENGINE_LAYERS "")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Sources of a layer, its sub-folders (script/commands/, backends/msi/, ...) included; tests/,
# fuzz/ and bench/ folders at any depth hold no library code, and compat/ holds objects linked
# straight into the shipped binaries (ENGINE_RUNTIME_OBJECTS).
function(engine_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|fuzz|bench|compat)/")
  engine_keep_platform(srcs ${dir} ${srcs})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Test sources of a layer: the files directly in <layer>/tests/ and in every <sub-folder>/tests/
# (helpers in deeper folders such as tests/helpers/ are built by their own rules).
function(engine_test_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs INCLUDE REGEX "(^|/)tests/[^/]+$")
  list(FILTER srcs EXCLUDE REGEX "(^|/)(fuzz|bench|compat)/")
  engine_keep_platform(srcs ${dir} ${srcs})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Drops program entries, and the Windows-only files outside the cross tree; makes paths absolute.
function(engine_keep_platform out dir)
  set(srcs ${ARGN})
  list(FILTER srcs EXCLUDE REGEX "_main(_w32)?\\.cpp$")
  if(NOT WIN32)
    list(FILTER srcs EXCLUDE REGEX "_w32[^/]*$")
  endif()
  list(TRANSFORM srcs PREPEND ${dir}/)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Every layer `name` may use: the ones it names, theirs, and so on.
function(engine_layer_closure out name)
  set(result "")
  set(todo ${ENGINE_LAYER_USES_${name}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND todo ${ENGINE_LAYER_USES_${next}})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# engine_layer(name [LIBS system libraries...])
function(engine_layer name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  if(NOT name IN_LIST ENGINE_LAYER_NAMES)
    message(FATAL_ERROR "${name} is not a layer: add it to cmake/layers.cmake and ARCHITECTURE.md")
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  engine_sources(srcs ${dir})
  if(NOT srcs)
    # An empty layer still needs an object so that the layers above can link it.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// layer ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ENGINE_WARNINGS}>)
  set(uses "")
  foreach(dep ${ENGINE_LAYER_USES_${name}})
    if(NOT dep STREQUAL "zimlib")
      list(APPEND uses ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${uses} ${L_LIBS})

  # The include check runs before the layer compiles; it reads every file of the layer.
  engine_layer_closure(allowed ${name})
  list(JOIN allowed "," allowed_text)
  list(JOIN ENGINE_LAYER_NAMES "," layers_text)
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.rc)
  list(FILTER checked EXCLUDE REGEX "^${dir}/(.*/)?(tests|fuzz|bench)/")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_includes.py
            --layer ${name} --root ${CMAKE_SOURCE_DIR} "--allowed=${allowed_text}"
            "--layers=${layers_text}" --stamp ${stamp}
    DEPENDS ${checked} ${CMAKE_SOURCE_DIR}/cmake/check_includes.py
    COMMENT "Includes of layer ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}_includes)

  # The link check: the whole layer against only what it may use. Never run, only linked.
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/${name}_linkcheck.cpp)
  file(WRITE ${probe} "// links every object of layer ${name} against the layers it may use\nint main() { return 0; }\n")
  add_executable(${name}_linkcheck ${probe})
  target_link_libraries(${name}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  set_target_properties(${name}_linkcheck PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  set_property(GLOBAL APPEND PROPERTY ENGINE_LAYERS ${name})
  set_property(GLOBAL PROPERTY ENGINE_LAYER_DIR_${name} ${dir})
endfunction()

# Links a program that may use everything (tests, tools, benchmarks, fuzz targets): the top
# layer brings every layer below it, in order.
function(engine_link target)
  target_link_libraries(${target} PRIVATE app)
  get_property(extra GLOBAL PROPERTY ENGINE_EXTRA_LINK)
  if(extra)
    target_link_libraries(${target} PRIVATE ${extra})
  endif()
endfunction()

# Called once at the end of the top-level file: test binaries and fuzz targets for every layer.
function(engine_finish)
  get_property(layers GLOBAL PROPERTY ENGINE_LAYERS)
  foreach(name ${layers})
    get_property(dir GLOBAL PROPERTY ENGINE_LAYER_DIR_${name})
    engine_test_sources(tsrcs ${dir})
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_compile_options(${name}_tests PRIVATE ${ENGINE_WARNINGS})
      if(WIN32)
        target_compile_definitions(${name}_tests PRIVATE ENGINE_TEST_DATA="Z:${dir}/tests/data"
                                   ENGINE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
      else()
        target_compile_definitions(${name}_tests PRIVATE ENGINE_TEST_DATA="${dir}/tests/data"
                                   ENGINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      endif()
      engine_link(${name}_tests)
      target_link_libraries(${name}_tests PRIVATE GTest::gmock GTest::gtest)
      if(WIN32)
        target_sources(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/gtest_main_w32.cpp)
      else()
        target_link_libraries(${name}_tests PRIVATE GTest::gtest_main)
      endif()
      add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_color=no)
    endif()
    if(ENGINE_BENCH AND NOT WIN32)
      find_package(benchmark REQUIRED)
      file(GLOB bsrcs CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
      foreach(f ${bsrcs})
        get_filename_component(bname ${f} NAME_WE)
        add_executable(bench_${bname} ${f})
        engine_link(bench_${bname})
        target_link_libraries(bench_${bname} PRIVATE benchmark::benchmark_main)
      endforeach()
    endif()
    if(ENGINE_FUZZ AND NOT WIN32)
      file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
      foreach(f ${fsrcs})
        get_filename_component(fname ${f} NAME_WE)
        add_executable(fuzz_${fname} ${f})
        target_compile_options(fuzz_${fname} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz_${fname} PRIVATE -fsanitize=fuzzer)
        engine_link(fuzz_${fname})
      endforeach()
    endif()
  endforeach()
endfunction()
