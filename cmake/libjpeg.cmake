# libjpeg-turbo for the cross tree, built inside the build tree from the Debian source package
# in .deps/src (static, no SIMD), with the tree's own size flags: small code, one section per
# function, no unwind tables (the library reports errors through longjmp, nothing unwinds
# through it), and without the JPEGMEM environment override, whose sscanf alone would bring
# the C library's whole scanf and number parsing into setup.exe.
# Gives the imported library `engine_jpeg`.
include(ExternalProject)
set(ENGINE_JPEG_DIR ${CMAKE_BINARY_DIR}/libjpeg)
set(ENGINE_JPEG_LIB ${ENGINE_JPEG_DIR}/lib/libjpeg.a)
set(ENGINE_JPEG_SRC ${ENGINE_DEPS_DIR}/src/libjpeg-turbo)
if(NOT EXISTS ${ENGINE_JPEG_SRC}/jpeglib.h)
  message(FATAL_ERROR "libjpeg-turbo sources missing in ${ENGINE_JPEG_SRC} (scripts/setup)")
endif()
file(MAKE_DIRECTORY ${ENGINE_JPEG_DIR}/include)
set(jpeg_flags "-Os -DNDEBUG -DNO_GETENV -DNO_PUTENV -ffunction-sections -fno-asynchronous-unwind-tables")
ExternalProject_Add(engine_jpeg_build
  SOURCE_DIR ${ENGINE_JPEG_SRC}
  BINARY_DIR ${CMAKE_BINARY_DIR}/libjpeg-build
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_CROSSCOMPILING_EMULATOR=
             -DCMAKE_INSTALL_PREFIX=${ENGINE_JPEG_DIR}
             -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
             "-DCMAKE_C_FLAGS_RELEASE=${jpeg_flags}" -Wno-dev
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${ENGINE_JPEG_DIR}/lib
  COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${ENGINE_JPEG_LIB}
  COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/jconfig.h ${ENGINE_JPEG_SRC}/jpeglib.h
          ${ENGINE_JPEG_SRC}/jmorecfg.h ${ENGINE_JPEG_SRC}/jerror.h ${ENGINE_JPEG_DIR}/include
  BUILD_BYPRODUCTS ${ENGINE_JPEG_LIB}
  UPDATE_COMMAND ""
  EXCLUDE_FROM_ALL TRUE)
add_library(engine_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(engine_jpeg PROPERTIES IMPORTED_LOCATION ${ENGINE_JPEG_LIB}
                      INTERFACE_INCLUDE_DIRECTORIES ${ENGINE_JPEG_DIR}/include)
add_dependencies(engine_jpeg engine_jpeg_build)
