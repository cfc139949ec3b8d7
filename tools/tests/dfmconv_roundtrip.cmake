# Round trips through the dfmconv command line: binary -> text -> binary -> text gives the same
# text, every text given in TEXTS converts and reads back unchanged, and bad input fails with
# exit code 1 and leaves no output file.
# cmake -DDFMCONV=... -DBIN=kinds.dfm -DTEXTS="a.txt;b.txt" -DWORK=dir -P dfmconv_roundtrip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(conv verb in out)
  execute_process(COMMAND ${DFMCONV} ${verb} ${in} ${out} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dfmconv ${verb} ${in}: exit ${rc}: ${err}")
  endif()
endfunction()

function(same a b)
  file(READ ${a} ta HEX)
  file(READ ${b} tb HEX)
  if(NOT ta STREQUAL tb)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

conv(bin2text ${BIN} ${WORK}/kinds1.txt)
conv(text2bin ${WORK}/kinds1.txt ${WORK}/kinds2.dfm)
conv(bin2text ${WORK}/kinds2.dfm ${WORK}/kinds2.txt)
same(${WORK}/kinds1.txt ${WORK}/kinds2.txt)
# The writer's own binary is stable too.
conv(text2bin ${WORK}/kinds2.txt ${WORK}/kinds3.dfm)
same(${WORK}/kinds2.dfm ${WORK}/kinds3.dfm)

set(n 0)
foreach(t ${TEXTS})
  math(EXPR n "${n} + 1")
  conv(text2bin ${t} ${WORK}/t${n}.dfm)
  conv(bin2text ${WORK}/t${n}.dfm ${WORK}/t${n}.txt)
  conv(text2bin ${WORK}/t${n}.txt ${WORK}/t${n}b.dfm)
  same(${WORK}/t${n}.dfm ${WORK}/t${n}b.dfm)
endforeach()

# Bad input: a missing file, a text with an unclosed string, a text read as binary; no output
# may appear.
file(WRITE ${WORK}/bad.txt "object A: TForm\n  Caption = 'x\nend\n")
foreach(case "bin2text;${WORK}/missing.dfm" "text2bin;${WORK}/bad.txt" "bin2text;${WORK}/bad.txt")
  list(GET case 0 verb)
  list(GET case 1 in)
  execute_process(COMMAND ${DFMCONV} ${verb} ${in} ${WORK}/out.x RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR err STREQUAL "")
    message(FATAL_ERROR "dfmconv ${verb} ${in}: exit ${rc}, message '${err}'")
  endif()
  if(EXISTS ${WORK}/out.x OR EXISTS ${WORK}/out.x.part)
    message(FATAL_ERROR "dfmconv ${verb} ${in} left an output file")
  endif()
endforeach()
execute_process(COMMAND ${DFMCONV} frob a b RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "unknown verb: exit ${rc}")
endif()
file(REMOVE_RECURSE ${WORK})
