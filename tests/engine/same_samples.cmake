# The 32-bit Windows engine speaks a pho file to the same samples as the
# native 64-bit build's: each build's render_pho writes them, and the two
# files must be alike to the byte.
#   cmake -DNATIVE=... -DWINDOWS=... -DEMULATOR=... -DVOICE=... -DPHO=... -DOUT=... -P same_samples.cmake
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${NATIVE} ${VOICE} ${PHO} 1 ${OUT}/native.wav RESULT_VARIABLE native OUTPUT_QUIET)
execute_process(COMMAND ${EMULATOR} ${WINDOWS} ${VOICE} ${PHO} 1 ${OUT}/windows.wav RESULT_VARIABLE windows OUTPUT_QUIET)
if(NOT native EQUAL 0 OR NOT windows EQUAL 0)
  message(FATAL_ERROR "a render failed: native ${native}, Windows ${windows}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/native.wav ${OUT}/windows.wav RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the 32-bit Windows build's samples of ${PHO} differ from the 64-bit build's")
endif()
