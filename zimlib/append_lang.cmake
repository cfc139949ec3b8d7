# Post-build step of zim.lib: the language file travels as bytes behind the DLL's image end.
# cmake -DDLL=<zim.lib> -DLOC=<lang.loc> -P append_lang.cmake
if(EXISTS "${LOC}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${DLL}" "${LOC}" OUTPUT_FILE "${DLL}.tmp"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appending ${LOC} to ${DLL} failed")
  endif()
  file(RENAME "${DLL}.tmp" "${DLL}")
endif()
