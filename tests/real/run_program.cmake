# Runs the real synthesizer's own program (under EMULATOR, when given) on
# each segment of each case in CASES alone, at the case's volume, writing
# OUT/NAME.K.wav.
file(MAKE_DIRECTORY ${OUT})
file(STRINGS ${CASES}/cases.txt cases)
foreach(line ${cases})
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 volume)
  list(GET fields 2 segments)
  math(EXPR last "${segments} - 1")
  foreach(k RANGE ${last})
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} -v ${volume} ${VOICE} ${CASES}/${name}.${k}.pho ${OUT}/${name}.${k}.wav
                    RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0 OR NOT EXISTS ${OUT}/${name}.${k}.wav)
      message(FATAL_ERROR "the program failed on ${name}.${k}.pho: ${result}")
    endif()
  endforeach()
endforeach()
