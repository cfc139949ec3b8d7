# Every layer is one static library made of the sources in its directory and its sub-folders
# (globbed, so adding a file needs no CMake edit). Files whose name holds "_w32" use windows.h and are built only in
# the cross tree; everything else is platform-neutral and is built and tested on the host too.
# Tests: <layer>/tests/*.cpp and <layer>/<sub-folder>/tests/*.cpp make one test binary per layer
# (one Wine start each).
# Fuzz targets: <layer>/fuzz/*.cpp, one libFuzzer binary per file (host build with clang).

set(ENGINE_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)
set_property(GLOBAL PROPERTY ENGINE_LAYERS "")

# Sources of a layer, its sub-folders (script/commands/, backends/msi/, ...) included; tests/,
# fuzz/ and bench/ folders at any depth hold no library code.
function(engine_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(^|/)(tests|fuzz|bench)/")
  engine_keep_platform(srcs ${dir} ${srcs})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Test sources of a layer: the files directly in <layer>/tests/ and in every <sub-folder>/tests/
# (helpers in deeper folders such as tests/helpers/ are built by their own rules).
function(engine_test_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs INCLUDE REGEX "(^|/)tests/[^/]+$")
  list(FILTER srcs EXCLUDE REGEX "(^|/)(fuzz|bench)/")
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

# engine_layer(name [LIBS system libraries...])
function(engine_layer name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  engine_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT srcs)
    # An empty layer still needs an object so the link group stays uniform.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// layer ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ENGINE_WARNINGS}>)
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ENGINE_LAYERS ${name})
  set_property(GLOBAL PROPERTY ENGINE_LAYER_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Links a target against every layer; the layers call each other through headers, so the
# linker rescans the group.
function(engine_link target)
  get_property(layers GLOBAL PROPERTY ENGINE_LAYERS)
  list(JOIN layers "," joined)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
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
